#include "KestrupExe/CommandLine.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <streambuf>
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

namespace {

// Standard output on a full disk.
class FullStream : public std::streambuf {
protected:
    int overflow(int) override { return traits_type::eof(); }
};

struct Answer {
    std::optional<int> status;
    std::string file, out, err;
};

Answer read(std::vector<const char*> args, std::map<std::string, std::string> values = {},
            std::streambuf* outBuffer = nullptr) {
    std::ostringstream out, err;
    std::ostream given(outBuffer);
    args.insert(args.begin(), "Kestrup");
    const auto arguments =
        Kestrup::ReadArguments(static_cast<int>(args.size()), args.data(), environment(std::move(values)),
                               outBuffer ? given : out, err);
    return {arguments.exitStatus, arguments.file, out.str(), err.str()};
}

const std::string usage = "Usage: Kestrup [OPTION] [--] [package.rbi | firmware.bin]\n";

} // namespace

// The options are read before anything needs a display, as a Linux program
// reads them: -h and -v answer as --help and --version do, with or without
// a file beside them; an unknown option or a second file ends with status 2.
TEST(CommandLineTest, OptionsAnswerWithoutADisplay) {
    for (const char* flag : {"--version", "-v"}) {
        const Answer answer = read({flag});
        EXPECT_EQ(answer.status, 0) << flag;
        EXPECT_EQ(answer.out, "Kestrup " KESTRUP_VERSION "\n") << flag;
        EXPECT_EQ(answer.err, "") << flag;
    }
    for (std::vector<const char*> args : {std::vector<const char*>{"--help"}, {"-h"}, {"-h", "Demo.rbi"}}) {
        const Answer answer = read(args);
        EXPECT_EQ(answer.status, 0) << args[0];
        EXPECT_EQ(answer.out.substr(0, usage.size()), usage) << answer.out;
        EXPECT_NE(answer.out.find("  -h, --help "), std::string::npos) << answer.out;
        EXPECT_EQ(answer.err, "");
    }
    // The option named, and the usage line, on standard error.
    const std::vector<std::pair<std::vector<const char*>, std::string>> refused = {
        {{"--bogus"}, "Kestrup: Unknown option 'bogus'.\n" + usage},
        {{"Demo.rbi", "-x"}, "Kestrup: Unknown option 'x'.\n" + usage},
        {{"--help=all"}, "Kestrup: Unexpected value after '--help'.\n" + usage},
        {{"Demo.rbi", "Rubric820.bin"},
         "Kestrup takes one file; 2 were named (a name with blanks in it is quoted as one)\n"},
    };
    for (const auto& [args, told] : refused) {
        const Answer answer = read(args, {{"DISPLAY", ":0"}});
        EXPECT_EQ(answer.status, 2) << args[0];
        EXPECT_EQ(answer.err, told);
        EXPECT_EQ(answer.out, "");
    }
}

TEST(CommandLineTest, AnAnswerThatCannotBeWrittenFails) {
    FullStream full;
    for (const char* flag : {"--help", "--version"}) {
        const Answer answer = read({flag}, {}, &full);
        EXPECT_EQ(answer.status, 1) << flag;
        EXPECT_EQ(answer.err, "Kestrup: the answer could not be written on standard output\n");
    }
}

// The window opens with one file, taken byte for byte; after "--" a name
// that begins with "-" is a file. Qt's own options are Qt's. Without a
// display one line says so.
TEST(CommandLineTest, OneFileOpensTheWindowWhereThereIsADisplay) {
    const std::map<std::string, std::string> display = {{"DISPLAY", ":0"}};
    const std::vector<std::pair<std::vector<const char*>, std::string>> opening = {
        {{}, ""},
        {{"Demo.rbi"}, "Demo.rbi"},
        {{"My Demo \xe9.rbi"}, "My Demo \xe9.rbi"},
        {{"--", "-x.rbi"}, "-x.rbi"},
        {{"--", "--help"}, "--help"},
        {{"-style", "Fusion", "Demo.rbi", "-reverse"}, "Demo.rbi"},
    };
    for (const auto& [args, file] : opening) {
        const Answer answer = read(args, display);
        EXPECT_EQ(answer.status, std::nullopt) << file << answer.err;
        EXPECT_EQ(answer.file, file);
        EXPECT_EQ(answer.out + answer.err, "");
    }
    const Answer answer = read({"Demo.rbi"});
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(answer.out, "");
    EXPECT_NE(answer.err.find("no display"), std::string::npos) << answer.err;
    EXPECT_EQ(std::count(answer.err.begin(), answer.err.end(), '\n'), 1) << answer.err;
}
