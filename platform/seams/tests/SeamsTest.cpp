#include "seams/Seams.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdexcept>

#include "TempFolder.h"

using namespace Platform;

namespace {
using Override = Seams::TestOverride;
} // namespace

TEST(Seams, TheDeviceTreeIsTheMachinesUnlessAFolderStandsForIt) {
    {
        Override root({{"KESTRUP_DEVICE_ROOT", ""}, {"KESTRUP_COM_DIR", ""}});
        EXPECT_EQ(Seams::deviceRoot(), "/");
        EXPECT_FALSE(Seams::comDirectory());
    }
    Override root({{"KESTRUP_DEVICE_ROOT", "/tmp/tree"}, {"KESTRUP_COM_DIR", "/tmp/ports"}});
    EXPECT_EQ(Seams::deviceRoot(), "/tmp/tree");
    EXPECT_EQ(Seams::comDirectory(), "/tmp/ports");
}

TEST(Seams, PortsAndLimitsFallBackToTheSystemDefaultsOnBadValues) {
    Override ports({{"KESTRUP_SNMP_PORT", "70000"}, {"KESTRUP_HTTP_PORT", "8080"}});
    EXPECT_EQ(Seams::snmpPort(), 161);
    EXPECT_EQ(Seams::httpPort(), 8080);
    // A test may shorten the storing's and the silence's limits, never lengthen or remove them.
    for (const auto& [value, limit] : {std::pair{"2500", 2500}, std::pair{"900000", 60000},
                                       std::pair{"0", 60000}, std::pair{"5s", 60000}}) {
        Override limits({{"KESTRUP_STORING_LIMIT_MS", value}, {"KESTRUP_SILENCE_LIMIT_MS", value}});
        EXPECT_EQ(Seams::storingLimitMs(60000), limit) << value;
        EXPECT_EQ(Seams::silenceLimitMs(60000), limit) << value;
    }
}

namespace {
bool allowed(const char* text) {
    sockaddr_storage address{};
    if (inet_pton(AF_INET, text, &reinterpret_cast<sockaddr_in&>(address).sin_addr) == 1)
        address.ss_family = AF_INET;
    else if (inet_pton(AF_INET6, text, &reinterpret_cast<sockaddr_in6&>(address).sin6_addr) == 1)
        address.ss_family = AF_INET6;
    else
        ADD_FAILURE() << text;
    return Seams::destinationAllowed(reinterpret_cast<const sockaddr*>(&address));
}
} // namespace

TEST(Seams, LoopbackGuardJudgesResolvedAddressesOfBothFamilies) {
    Override only({{"KESTRUP_LOOPBACK_ONLY", "1"}});
    for (const char* pass : {"127.0.0.1", "127.255.255.255", "::1", "::ffff:127.0.0.1", "::ffff:127.9.8.7"})
        EXPECT_TRUE(allowed(pass)) << pass;
    for (const char* refused :
         {"255.255.255.255", "10.0.0.1", "128.0.0.1", "::ffff:10.0.0.1", "2001:db8::1", "::", "::2"})
        EXPECT_FALSE(allowed(refused)) << refused;

    EXPECT_EQ(Seams::guardedDestination("127.0.0.7"), "127.0.0.7");
    EXPECT_EQ(Seams::guardedDestination("::ffff:127.0.0.1"), "::ffff:127.0.0.1");
    // A name is judged by what it resolves to.
    auto local = Seams::guardedDestination("localhost");
    ASSERT_TRUE(local);
    EXPECT_TRUE(*local == "127.0.0.1" || *local == "::1") << *local;
    for (const char* refused : {"10.0.0.1", "2001:db8::1", "::ffff:10.0.0.1", "printer.invalid"})
        EXPECT_FALSE(Seams::guardedDestination(refused)) << refused;

    Override off({{"KESTRUP_LOOPBACK_ONLY", ""}});
    EXPECT_TRUE(allowed("10.0.0.1"));
    EXPECT_EQ(Seams::guardedDestination("printer.invalid"), "printer.invalid");
}

// A test's values win over the environment for as long as it holds them, and
// nested ones give back what they found: the environment itself is never
// written, so threads that read it meanwhile see it unchanged.
TEST(Seams, TestOverridesNestAndLeaveTheEnvironmentAlone) {
    const char* before = std::getenv("KESTRUP_BROADCAST");
    const std::string environment = before ? before : "";
    const std::string fallback = environment.empty() ? "255.255.255.255" : environment;
    {
        Override outer({{"KESTRUP_BROADCAST", "127.1.2.255"}, {"XDG_CONFIG_HOME", "/tmp/outer"}});
        EXPECT_EQ(Seams::broadcastAddress(), "127.1.2.255");
        EXPECT_EQ(Seams::configFolder(), "/tmp/outer");
        {
            Override inner({{"KESTRUP_BROADCAST", ""}, {"XDG_CONFIG_HOME", "/tmp/inner"}});
            EXPECT_EQ(Seams::broadcastAddress(), "255.255.255.255");
            EXPECT_EQ(Seams::configFolder(), "/tmp/inner");
        }
        EXPECT_EQ(Seams::broadcastAddress(), "127.1.2.255");
        EXPECT_EQ(Seams::configFolder(), "/tmp/outer");
        const char* during = std::getenv("KESTRUP_BROADCAST");
        EXPECT_EQ(during ? std::string(during) : std::string(), environment);
    }
    EXPECT_EQ(Seams::broadcastAddress(), fallback);

    Override noConfig({{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/someone"}});
    EXPECT_EQ(Seams::configFolder(), "/home/someone/.config");
    // A name no seam reads is a mistake in the test, not a silent no-op.
    EXPECT_THROW(Override({{"KESTRUP_BROADCST", "127.0.0.255"}}), std::invalid_argument);
}

// The program folder by where the program stands: KESTRUP_HOME wins; an
// installed program (the marker in its prefix) keeps each user's log in the
// user's data folder even where it could write beside itself; a program in
// its build folder keeps its own folder.
TEST(Seams, ProgramFolderFollowsTheInstallMarker) {
    TempFolder root;
    const auto prefix = root.path() / "prefix";
    std::filesystem::create_directories(prefix / "bin");
    std::filesystem::create_directories(root.path() / "build");
    const std::string installed = (prefix / "bin" / "Kestrup").string();
    const std::string built = (root.path() / "build" / "Kestrup").string();
    const std::string data = root / "data";
    Override seams({{"KESTRUP_HOME", ""}, {"XDG_DATA_HOME", data}});

    EXPECT_EQ(Seams::programFolder(installed), (prefix / "bin").string());
    std::filesystem::create_directories(prefix / "share" / "kestrup");
    EXPECT_EQ(Seams::programFolder(installed), (prefix / "bin").string()) << "a folder is no marker";
    root.write("prefix/share/kestrup/installed", "");
    EXPECT_EQ(Seams::programFolder(installed), data + "/Kestrup");
    EXPECT_TRUE(std::filesystem::is_directory(data + "/Kestrup"));
    EXPECT_EQ(Seams::programFolder(built), (root.path() / "build").string());
    {
        Override home({{"XDG_DATA_HOME", ""}, {"HOME", root / "user"}});
        EXPECT_EQ(Seams::programFolder(installed), root / "user/.local/share/Kestrup");
    }
    Override given({{"KESTRUP_HOME", root / "given"}});
    EXPECT_EQ(Seams::programFolder(installed), root / "given");
    EXPECT_EQ(Seams::programFolder(built), root / "given");
}
