// The one main of every test program: the application object must exist
// before any timer, socket or widget does.
//
// The environment is written here only, before the first thread starts: each
// program gets a folder of its own for temporary files and settings, so that
// no test meets another's leftovers or the user's settings. Tests that need
// other seams give them in-process (Platform::Seams::TestOverride).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#ifdef KESTRUP_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

// A folder made for the program and removed with everything in it at its end.
class ProgramFolder {
public:
    ProgramFolder(const char* variable, const char* prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("kestrup tests: cannot make a temporary folder");
            std::exit(2);
        }
        path_ = pattern;
        ::setenv(variable, path_.c_str(), 1);
    }
    ~ProgramFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

private:
    std::filesystem::path path_;
};

} // namespace

int main(int argc, char** argv) {
    // Settings first: the temporary folder it is made in is still the caller's.
    ProgramFolder config("XDG_CONFIG_HOME", "kc-");
    ProgramFolder temporary("TMPDIR", "kt-");
#ifdef KESTRUP_TEST_GUI
    // Widget tests are headless wherever they run, the test listing at build time included.
    if (!std::getenv("QT_QPA_PLATFORM") || !*std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
    int status = 0;
    {
        TestApplication app(argc, argv);
        ::testing::InitGoogleMock(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    return status;
}
