/*
 * Turns the process's command line into either an exit status with its message or the one file the
 * wizard is to preselect, and checks whether Qt will find a display. ReadArguments parses argv
 * with Qt's parser, registering Qt's own options so that they are not reported as unknown. It
 * answers help and version first, then rejects extra files, and calls DisplayAvailable last.
 * PackageFromCommandLine separately resolves a named file against the program folder.
 */
#include "KestrupExe/CommandLine.h"

#include <filesystem>

#include <QCommandLineParser>
#include <QStringList>

#include "automation/Error.h"
#include "automation/Runtime.h"
#include "files/FilePaths.h"

namespace Kestrup {

std::optional<std::string> PackageFromCommandLine(std::string argument, const std::string& programFolder) {
    // Only a pair of quotes is stripped: a lone '"' (size 1) or a quote at one end only stays, so
    // "a b.rbi" in quotes becomes a b.rbi.
    if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"')
        argument = argument.substr(1, argument.size() - 2);
    // Trimming after unquoting also removes blanks that stood inside the quotes.
    std::string asGiven = Automation::trim(argument);
    if (asGiven.empty())
        return std::nullopt;
    std::string inProgramFolder = (std::filesystem::path(programFolder) / asGiven).string();
    // The argument as given wins whenever it exists; the program folder is tried only when it does
    // not. An absolute argument makes both paths equal, since path / absolute yields the absolute
    // one.
    if (!Platform::Files::FileExists(asGiven) && Platform::Files::FileExists(inProgramFolder))
        return inProgramFolder;
    return asGiven;
}

bool DisplayAvailable(const EnvironmentReader& environment) {
    std::string platforms = environment("QT_QPA_PLATFORM");
    if (platforms.empty())
        platforms = "xcb;wayland";
    size_t start = 0;
    // The '<=' lets the segment after the last ';' be read: for "xcb;wayland" the loop reads 0..3
    // and 4..11, and ends at start 12.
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
            // Empty segments, such as one after a trailing ';', are skipped rather than counted as
            // a platform.
            return true;
        }
        start = end + 1;
    }
    return false;
}

Arguments ReadArguments(int argc, const char* const* argv, const EnvironmentReader& environment,
                        std::ostream& out, std::ostream& err) {
    static constexpr const char* usage = "Usage: Kestrup [OPTION] [--] [package.rbi | firmware.bin]\n";
    // Latin-1 gives every byte back as it was: a file name is passed on
    // whole, whatever its encoding.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLatin1(argv[i]);
    QCommandLineParser parser;
    // -style as Qt reads it, not as -s -t -y -l -e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{"h", "help"}), version(QStringList{"v", "version"});
    parser.addOption(help);
    parser.addOption(version);
    // Qt's own options, which QApplication takes out of the arguments.
    for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                             "geometry", "qwindowicon", "icon", "qwindowtitle", "title", "session", "style",
                             "stylesheet", "display", "name", "visual"})
        parser.addOption(QCommandLineOption(name, {}, "value"));
    for (const char* name : {"reverse", "testability", "widgetcount", "dograb", "nograb"})
        parser.addOption(QCommandLineOption(name));

    // An unknown option fails here with status 2, before help or the display are looked at.
    if (!parser.parse(arguments)) {
        err << "Kestrup: " << parser.errorText().toLatin1().toStdString() << "\n" << usage;
        return {2, {}};
    }
    if (parser.isSet(help) || parser.isSet(version)) {
        if (parser.isSet(help))
            out << usage
                << "Installs a package document (.rbi) or a firmware image (.bin) onto Vantor label "
                   "printers.\n"
                   "The file, when given, is the one chosen on the page \"Select installation package\";\n"
                   "after \"--\" it may begin with \"-\".\n"
                   "\n"
                   "  -h, --help     show this help and end\n"
                   "  -v, --version  show the version and end\n"
                   "Qt's own options (such as -style or -platform) are passed to Qt.\n";
        else
            out << "Kestrup " KESTRUP_VERSION "\n";
        // A full disk or a closed pipe must not pass for an answer given.
        if (!out.flush()) {
            err << "Kestrup: the answer could not be written on standard output\n";
            return {1, {}};
        }
        return {0, {}};
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        err << "Kestrup takes one file; " << files.size()
            << " were named (a name with blanks in it is quoted as one)\n";
        return {2, {}};
    }
    // Help, version and a wrong file count are answered before this check, so they work without a
    // display.
    if (!DisplayAvailable(environment)) {
        err << "Kestrup: no display to open its window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
               "start it from a desktop session\n";
        return {1, {}};
    }
    // toLatin1 undoes fromLatin1, giving the file name's bytes back unchanged.
    return {std::nullopt, files.isEmpty() ? std::string() : files.front().toLatin1().toStdString()};
}

} // namespace Kestrup
