#pragma once
// The wizard's one command-line argument: a package document or firmware file to preselect.
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace Kestrup {

// The whole command line, its arguments joined by blanks as the shell split them.
std::string JoinedArguments(int argc, const char* const* argv);

// The file that the command line names: the argument without its
// surrounding double quotes and blanks, as it stands or in the program
// folder, as it was found; where neither is a file, the argument as given.
// Nothing for an empty command line.
std::optional<std::string> PackageFromCommandLine(std::string commandLine, const std::string& programFolder);

// Reads an environment variable; empty where it is not set.
using EnvironmentReader = std::function<std::string(const char* name)>;

// Whether Qt finds a display to open the window on: QT_QPA_PLATFORM's
// platforms (a list split by ';'), else X11 or Wayland, each with its
// variable (DISPLAY, WAYLAND_DISPLAY) set.
bool DisplayAvailable(const EnvironmentReader& environment);

// What the program answers without opening its window: --help and
// --version on `out` with status 0, or, where no display is found, one line
// on `err` with status 1. Nothing where the window is to open.
std::optional<int> AnswerWithoutWindow(int argc, const char* const* argv,
                                       const EnvironmentReader& environment, std::ostream& out,
                                       std::ostream& err);

} // namespace Kestrup
