// The registry stand-in: one store per root under XDG_CONFIG_HOME, names
// without regard to case, values kept byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "registry/Registry.h"
#include "seams/Seams.h"

namespace Platform::Registry {
namespace {

// folder_ must stay declared before config_, because config_'s initializer reads its path. Each
// test therefore starts with empty stores.
class RegistryTest : public testing::Test {
protected:
    TempFolder folder_;
    Seams::TestOverride config_{{{"XDG_CONFIG_HOME", folder_.path().string()}}};
};

// A path four keys deep, used by several tests.
constexpr const char* Settings = "Software\\Korvessa\\Kestrup\\Settings";

TEST_F(RegistryTest, AValueReadsBackUnderAnyCaseOfItsNames) {
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, Settings, "TimeOut"), std::nullopt);
    ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, Settings, "TimeOut", "10000"));
    // Every segment and the value name in another case reach the same stored value.
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, "SOFTWARE\\korvessa\\Kestrup\\settings", "timeout"), "10000");
    // Writing under yet another case overwrites that value rather than adding a second one.
    ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, "software\\KORVESSA\\Kestrup\\Settings", "TIMEOUT", "2500"));
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, Settings, "TimeOut"), "2500");
    // A parent that holds only subkeys counts as existing.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Korvessa"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Other"));
    // Checks where the store of the current user's root lands inside the configuration folder.
    EXPECT_TRUE(std::filesystem::exists(folder_.path() / "Kestrup/registry/HKEY_CURRENT_USER.ini"));
}

TEST_F(RegistryTest, DataAndNamesAreKeptByteForByte) {
    // The 17 bytes include an embedded zero, a comma, quotes, bytes above 0x7F and CR LF; the
    // explicit length keeps the zero in the string.
    const std::string data("a,b\0@x \"q\" \x80\xe9\xff\r\n", 17);
    // This name holds both separators, a percent sign and an '@', all of which get escaped.
    const std::string odd = "with/slash\\back%25@";
    // The '/' inside the second segment belongs to one key name; it does not add a level.
    ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, "Software\\Odd Key/Name", odd, data));
    ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, "Software\\Odd Key/Name", "", "default"));
    // A value literally named "@" stays apart from the default value.
    ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, "Software\\Odd Key/Name", "@", "at"));
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, "Software\\Odd Key/Name", odd), data);
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, "Software\\Odd Key/Name", ""), "default");
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, "Software\\Odd Key/Name", "@"), "at");
    std::vector<std::string> names = ValueNames(HKEY_CURRENT_USER, "software\\odd key/name");
    std::sort(names.begin(), names.end());
    // The empty string is the default value's name as ValueNames reports it.
    EXPECT_EQ(names, (std::vector<std::string>{"", "@", odd}));
    EXPECT_TRUE(ValueNames(HKEY_CURRENT_USER, "Software\\Absent").empty());
    // The key is named "Odd Key/Name" as a whole, so "Odd Key" alone is absent.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Odd Key"));
    ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, Settings, "Empty", ""));
    // Empty data reads back as an empty string, unlike an absent value.
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, Settings, "Empty"), "");
}

TEST_F(RegistryTest, EachRootIsAStoreOfItsOwn) {
    ASSERT_TRUE(SetValue(HKEY_LOCAL_MACHINE, Settings, "Help", "machine"));
    ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, Settings, "Help", "user"));
    EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, Settings, "Help"), "machine");
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, Settings, "Help"), "user");
    // Each root has its own file, and this one was never written.
    EXPECT_EQ(QueryValue(HKEY_USERS, Settings, "Help"), std::nullopt);
    EXPECT_FALSE(IsPredefinedRoot(0));
    EXPECT_FALSE(SetValue(0, Settings, "Help", "x"));
    // Handles outside the predefined set are refused before any file is touched.
    EXPECT_EQ(QueryValue(0x12345, Settings, "Help"), std::nullopt);
}

TEST_F(RegistryTest, DeletingValuesAndKeys) {
    ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, Settings, "TimeOut", "1"));
    ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, Settings, "", "default"));
    EXPECT_FALSE(DeleteValue(HKEY_CURRENT_USER, Settings, "Absent"));
    EXPECT_FALSE(DeleteValue(HKEY_CURRENT_USER, "Software\\Absent", "TimeOut"));
    EXPECT_TRUE(DeleteValue(HKEY_CURRENT_USER, Settings, "timeout"));
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, Settings, "TimeOut"), std::nullopt);
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, Settings, ""), "default");

    // A key with subkeys stays; its leaf goes with its values.
    EXPECT_FALSE(DeleteKey(HKEY_CURRENT_USER, "Software\\Korvessa\\Kestrup"));
    // The leaf has no subkeys, so it goes, values included, under any case of its path.
    EXPECT_TRUE(DeleteKey(HKEY_CURRENT_USER, "software\\korvessa\\kestrup\\settings"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Settings));
    EXPECT_FALSE(DeleteKey(HKEY_CURRENT_USER, Settings));
    // An empty path is refused rather than emptying the root.
    EXPECT_FALSE(DeleteKey(HKEY_CURRENT_USER, ""));
}

} // namespace
} // namespace Platform::Registry
