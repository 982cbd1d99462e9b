#include "KestrupExe/CommandLine.h"

#include <map>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "TempFolder.h"

using Kestrup::PackageFromCommandLine;

TEST(CommandLineTest, QuotedOrBarePathOfAFileNamesIt) {
    TempFolder folder;
    std::string file = folder.write("My Package.rbi", "<Kestrup/>");
    EXPECT_EQ(PackageFromCommandLine("\"" + file + "\"", "/nowhere"), file);
    EXPECT_EQ(PackageFromCommandLine("  " + file + " ", "/nowhere"), file);
    // One quote alone is part of the name, which names no file.
    EXPECT_EQ(PackageFromCommandLine("\"" + file, "/nowhere"), "\"" + file);
    const char* argv[] = {"Kestrup", file.c_str()};
    EXPECT_EQ(Kestrup::JoinedArguments(2, argv), file);
}

TEST(CommandLineTest, ANameInTheProgramFolderIsFoundThereAndGivenWhole) {
    TempFolder folder;
    std::string file = folder.write("Demo.rbi", "<Kestrup/>");
    EXPECT_EQ(PackageFromCommandLine("\" Demo.rbi\"", folder.path().string()), file);
    // A name found nowhere comes back as given, for the wizard to say so.
    EXPECT_EQ(PackageFromCommandLine("Other.rbi", folder.path().string()), "Other.rbi");
    EXPECT_EQ(PackageFromCommandLine("", folder.path().string()), std::nullopt);
    EXPECT_EQ(PackageFromCommandLine("\"  \"", folder.path().string()), std::nullopt);
}

namespace {
// An environment of the test's own, never the process's.
Kestrup::EnvironmentReader environment(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) {
        auto found = values.find(name);
        return found == values.end() ? std::string() : found->second;
    };
}
} // namespace

TEST(CommandLineTest, ADisplayIsFoundWhereQtWouldOpenOne) {
    using Kestrup::DisplayAvailable;
    EXPECT_FALSE(DisplayAvailable(environment({})));
    EXPECT_TRUE(DisplayAvailable(environment({{"DISPLAY", ":0"}})));
    EXPECT_TRUE(DisplayAvailable(environment({{"WAYLAND_DISPLAY", "wayland-0"}})));
    // A platform asked for needs its own display server, or none at all.
    EXPECT_FALSE(
        DisplayAvailable(environment({{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}})));
    EXPECT_FALSE(DisplayAvailable(environment({{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}})));
    EXPECT_TRUE(DisplayAvailable(environment({{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}})));
    EXPECT_TRUE(DisplayAvailable(environment({{"QT_QPA_PLATFORM", "offscreen"}})));
    EXPECT_TRUE(DisplayAvailable(environment({{"QT_QPA_PLATFORM", "vnc:size=800x600"}})));
}

TEST(CommandLineTest, HelpAndVersionAnswerOnStandardOutputAndOnlyAlone) {
    std::ostringstream out, err;
    auto answer = [&](std::vector<const char*> args, std::map<std::string, std::string> values = {}) {
        out.str("");
        err.str("");
        args.insert(args.begin(), "Kestrup");
        return Kestrup::AnswerWithoutWindow(static_cast<int>(args.size()), args.data(),
                                            environment(std::move(values)), out, err);
    };
    EXPECT_EQ(answer({"--version"}), 0);
    EXPECT_EQ(out.str(), "Kestrup " KESTRUP_VERSION "\n");
    EXPECT_EQ(answer({"--help"}), 0);
    EXPECT_EQ(out.str().substr(0, out.str().find('\n')), "Usage: Kestrup [package.rbi | firmware.bin]");
    EXPECT_EQ(err.str(), "");
    // With a display, anything else opens the window, the flags among it.
    const std::map<std::string, std::string> display = {{"DISPLAY", ":0"}};
    EXPECT_EQ(answer({}, display), std::nullopt);
    EXPECT_EQ(answer({"Demo.rbi"}, display), std::nullopt);
    EXPECT_EQ(answer({"--help", "Demo.rbi"}, display), std::nullopt);
    EXPECT_EQ(out.str() + err.str(), "");
    EXPECT_EQ(answer({"Demo.rbi"}), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("no display"), std::string::npos) << err.str();
}
