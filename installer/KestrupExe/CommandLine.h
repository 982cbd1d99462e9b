#pragma once
// The wizard's command line: its options, and one package document or
// firmware file to preselect.
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace Kestrup {

// The file that the command line names: the argument without its
// surrounding double quotes and blanks, as it stands or in the program
// folder, as it was found; where neither is a file, the argument as given.
// Nothing for an empty argument.
std::optional<std::string> PackageFromCommandLine(std::string argument, const std::string& programFolder);

// Reads an environment variable; empty where it is not set.
using EnvironmentReader = std::function<std::string(const char* name)>;

// Whether Qt finds a display to open the window on: QT_QPA_PLATFORM's
// platforms (a list split by ';'), else X11 or Wayland, each with its
// variable (DISPLAY, WAYLAND_DISPLAY) set.
bool DisplayAvailable(const EnvironmentReader& environment);

// What the command line asks for: the exit status where the program ends
// without its window, else the file that the window is to choose (empty
// where none is named).
struct Arguments {
    std::optional<int> exitStatus;
    std::string file;
};

// Reads the command line before anything needs a display. --help (-h) and
// --version (-v) answer on `out` with status 0, or 1 where the answer
// cannot be written; an unknown option, or more than one file, is told on
// `err` with status 2; where no display is found, one line on `err` with
// status 1. Qt's own options (-style, -platform, ...) are left for
// QApplication; after "--" every argument is a file.
Arguments ReadArguments(int argc, const char* const* argv, const EnvironmentReader& environment,
                        std::ostream& out, std::ostream& err);

} // namespace Kestrup
