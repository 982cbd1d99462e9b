// Temporary files: unguessable names in TMPDIR, readable by the user alone,
// holding exactly their bytes, and gone however their owner ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "ErrorNumber.h"
#include "TempFolder.h"
#include "files/ReplacementFile.h"
#include "files/TemporaryFile.h"

namespace Platform::Files {
namespace {

namespace fs = std::filesystem;

// The test program's temporary folder (TMPDIR, a folder of its own) stands
// for /proc while this lives: a folder in which not even root may make a file.
class RefusingTemporaryFolder {
public:
    RefusingTemporaryFolder() : folder_(fs::temp_directory_path()), aside_(folder_.string() + ".aside") {
        fs::rename(folder_, aside_);
        fs::create_directory_symlink("/proc", folder_);
    }
    ~RefusingTemporaryFolder() {
        fs::remove(folder_);
        fs::rename(aside_, folder_);
    }
    const fs::path& folder() const { return folder_; }

private:
    fs::path folder_;
    fs::path aside_;
};

TEST(TemporaryFile, HoldsTheBytesPrivatelyInTheTemporaryFolderAndGoesWithItsOwner) {
    const fs::path folder = fs::temp_directory_path();
    TemporaryFolderWatch watch;
    const std::string bytes("data\0\x80\xff\r\n", 9);
    std::string path;
    {
        TemporaryFile first(bytes, "kestrup-test-", "Test");
        TemporaryFile second(bytes, "kestrup-test-", "Test");
        path = first.Path();
        EXPECT_NE(path, second.Path());
        EXPECT_EQ(fs::path(path).parent_path(), folder);
        EXPECT_EQ(fs::path(path).filename().string().rfind("kestrup-test-", 0), 0u);
        EXPECT_EQ(TempFolder::read(path), bytes);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        TemporaryFile moved(std::move(second));
        EXPECT_TRUE(second.Path().empty());
        EXPECT_TRUE(fs::exists(moved.Path()));
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_THAT(watch.added(), testing::IsEmpty());
}

TEST(TemporaryFile, AFolderThatRefusesGivesAnErrorAndLeavesNothing) {
    TempFolder folder;
    fs::create_directory(folder / "existing");
    {
        RefusingTemporaryFolder refusing;
        auto error = raisedError([] { TemporaryFile file("x", "kestrup-test-", "Test:Source"); });
        EXPECT_EQ(error.Number(), PathFileAccessError);
        EXPECT_EQ(error.Source(), "Test:Source");
        EXPECT_NE(error.Description().find("\"" + refusing.folder().string() + "\""), std::string::npos)
            << error.Description();
    }

    EXPECT_EQ(errorNumberOf([&] { CreateUniqueFile(folder / "no-such-folder/x.XXXXXX", "Test"); }),
              PathFileAccessError);
    std::string made = CreateUniqueFile(folder / "existing/x.XXXXXX", "Test");
    EXPECT_TRUE(fs::is_regular_file(made));
    EXPECT_EQ(fs::file_size(made), 0u);
}

} // namespace
} // namespace Platform::Files
