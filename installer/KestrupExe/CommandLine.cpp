#include "KestrupExe/CommandLine.h"

#include <filesystem>

#include "automation/Error.h"
#include "automation/Runtime.h"
#include "files/FilePaths.h"

namespace Kestrup {

std::string JoinedArguments(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

std::optional<std::string> PackageFromCommandLine(std::string commandLine, const std::string& programFolder) {
    if (commandLine.size() >= 2 && commandLine.front() == '"' && commandLine.back() == '"')
        commandLine = commandLine.substr(1, commandLine.size() - 2);
    std::string asGiven = Automation::trim(commandLine);
    if (asGiven.empty())
        return std::nullopt;
    std::string inProgramFolder = (std::filesystem::path(programFolder) / asGiven).string();
    if (!Platform::Files::FileExists(asGiven) && Platform::Files::FileExists(inProgramFolder))
        return inProgramFolder;
    return asGiven;
}

bool DisplayAvailable(const EnvironmentReader& environment) {
    std::string platforms = environment("QT_QPA_PLATFORM");
    if (platforms.empty())
        platforms = "xcb;wayland";
    size_t start = 0;
    while (start <= platforms.size()) {
        size_t end = platforms.find(';', start);
        if (end == std::string::npos)
            end = platforms.size();
        const std::string platform = Automation::trim(platforms.substr(start, end - start));
        // Any other platform (offscreen, vnc, a frame buffer) needs no display server.
        if (platform.rfind("xcb", 0) == 0) {
            if (!environment("DISPLAY").empty())
                return true;
        } else if (platform.rfind("wayland", 0) == 0) {
            if (!environment("WAYLAND_DISPLAY").empty())
                return true;
        } else if (!platform.empty()) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::optional<int> AnswerWithoutWindow(int argc, const char* const* argv,
                                       const EnvironmentReader& environment, std::ostream& out,
                                       std::ostream& err) {
    const std::string only = argc == 2 ? argv[1] : "";
    if (only == "--help") {
        out << "Usage: Kestrup [package.rbi | firmware.bin]\n"
               "Installs a package document (.rbi) or a firmware image (.bin) onto Vantor label printers.\n"
               "The file, when given, is the one chosen on the page \"Select installation package\".\n";
        return 0;
    }
    if (only == "--version") {
        out << "Kestrup " KESTRUP_VERSION "\n";
        return 0;
    }
    if (!DisplayAvailable(environment)) {
        err << "Kestrup: no display to open its window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
               "start it from a desktop session\n";
        return 1;
    }
    return std::nullopt;
}

} // namespace Kestrup
