// The test main's guard against tests that write the process environment:
// each case writes it as fixtures once did, and each must fail. ctest passes
// this program only when its output shows all three failures.
#include <gtest/gtest.h>

#include <QByteArray>
#include <cstdlib>

// Set beside a simulated printer's thread and given back before the test ends.
TEST(EnvironmentGuard, FailsAWriteGivenBackBeforeTheTestEnds) {
    ::setenv("KESTRUP_COM_DIR", "/nowhere", 1);
    ::unsetenv("KESTRUP_COM_DIR");
}

// A scoped setting that leaves a variable already set as it was.
TEST(EnvironmentGuard, FailsAWriteThatChangesNothing) {
    ::setenv("XDG_CONFIG_HOME", "/nowhere", 0);
}

// Through Qt's own calls, as the wizard's tests once wrote it.
TEST(EnvironmentGuard, FailsAWriteThroughQt) {
    qputenv("KESTRUP_BROADCAST", QByteArray("127.255.255.255"));
    qunsetenv("KESTRUP_BROADCAST");
}
