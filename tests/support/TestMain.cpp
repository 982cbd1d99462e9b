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

class ProgramFolder {
public:
    ProgramFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrup-tests-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("kestrup tests: cannot make a temporary folder");
            std::exit(2);
        }
        path_ = pattern;
        std::filesystem::create_directories(path_ / "tmp");
        std::filesystem::create_directories(path_ / "config");
        ::setenv("TMPDIR", (path_ / "tmp").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (path_ / "config").c_str(), 1);
    }
    ~ProgramFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

private:
    std::filesystem::path path_;
};

} // namespace

int main(int argc, char** argv) {
    ProgramFolder folder;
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
