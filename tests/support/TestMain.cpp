// The one main of every test program: the application object must exist
// before any timer, socket or widget does.
//
// The environment is written here only, before the first thread starts: each
// program gets a folder of its own for temporary files and settings, so that
// no test meets another's leftovers or the user's settings. Tests that need
// other seams give them in-process (Platform::Seams::TestOverride), and a
// child process gets its variables through its own environment argument.
//
// Every later write (setenv, unsetenv, putenv, clearenv, and Qt's qputenv,
// which calls them) fails the test during which it came: Qt's threads and the
// simulated printers' read the environment as they start, and a read beside
// a write can crash, however rarely. The calls are counted here on their way
// to the C library, so a write is caught even when it is given back before
// the test ends or changes nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "messages/RunStop.h"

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

// The writes since the last look, with the first few named. No lock: a
// forked child may write its own copy before it runs another program.
class EnvironmentWrites {
public:
    static void arm() { armed_ = true; }
    static void note(const char* call, const char* name) {
        if (!armed_)
            return;
        const int slot = count_.fetch_add(1);
        if (slot < Named)
            std::snprintf(names_[slot], sizeof names_[slot], "%s(%.*s)", call,
                          name ? static_cast<int>(std::strcspn(name, "=")) : 0, name ? name : "");
    }
    // What was written since the last call, as "setenv(NAME), ...", or nothing.
    static std::string take() {
        const int count = count_.exchange(0);
        std::string text;
        for (int i = 0; i < count && i < Named; ++i)
            text += (text.empty() ? "" : ", ") + std::string(names_[i]);
        if (count > Named)
            text += ", ...";
        return text;
    }

private:
    static constexpr int Named = 8;
    static inline std::atomic<bool> armed_{false};
    static inline std::atomic<int> count_{0};
    static inline char names_[Named][80] = {};
};

class EnvironmentGuard : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        // Called before the result is printed, while failures still count for this test.
        const std::string written = EnvironmentWrites::take();
        if (!written.empty())
            ADD_FAILURE() << "the process environment was written during (or just before) this test: "
                          << written
                          << "; give the seams with Platform::Seams::TestOverride, and a child its "
                             "variables through its own environment";
    }
};

// The run's stop is the process's: each test begins a run of its own, and a
// hold left behind would keep every later wait from hearing it.
class RunStopGuard : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { Platform::RunStop::Clear(); }
    void OnTestEnd(const testing::TestInfo&) override {
        if (Platform::RunStop::Held() != Platform::RunStop::Holding::Nothing)
            ADD_FAILURE() << "the run's stop is still held after this test";
    }
};

template <class Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int setenv(const char* name, const char* value, int overwrite) noexcept {
    EnvironmentWrites::note("setenv", name);
    static const auto call = next<int (*)(const char*, const char*, int)>("setenv");
    return call(name, value, overwrite);
}

extern "C" int unsetenv(const char* name) noexcept {
    EnvironmentWrites::note("unsetenv", name);
    static const auto call = next<int (*)(const char*)>("unsetenv");
    return call(name);
}

extern "C" int putenv(char* text) noexcept {
    EnvironmentWrites::note("putenv", text);
    static const auto call = next<int (*)(char*)>("putenv");
    return call(text);
}

extern "C" int clearenv() noexcept {
    EnvironmentWrites::note("clearenv", nullptr);
    static const auto call = next<int (*)()>("clearenv");
    return call();
}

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
        ::testing::UnitTest::GetInstance()->listeners().Append(new EnvironmentGuard);
        ::testing::UnitTest::GetInstance()->listeners().Append(new RunStopGuard);
        EnvironmentWrites::arm();
        status = RUN_ALL_TESTS();
        // A write after the last test (a suite's tear-down) fails the program.
        const std::string written = EnvironmentWrites::take();
        if (!written.empty()) {
            std::fprintf(stderr, "the process environment was written after the last test: %s\n",
                         written.c_str());
            status = 1;
        }
    }
    return status;
}
