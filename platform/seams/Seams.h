#pragma once
// The one place that reads the environment variables with which tests and the
// demo redirect the system's fixed destinations (broadcast address, SNMP and
// HTTP ports, COM devices, program folder) onto the loopback range.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sockaddr;

namespace Platform::Seams {

// The folder of KESTRUP_COM_DIR, when set: its entries COM1 ... COM16 stand
// for the COM ports, in place of the COM port map.
std::optional<std::string> comDirectory();
// The folder that stands for the root of /sys and /dev when the COM port map
// reads the device tree: KESTRUP_DEVICE_ROOT, else "/".
std::string deviceRoot();

// The address that replaces the limited broadcast 255.255.255.255.
std::string broadcastAddress();
// The destination ports that replace 161 and 80.
uint16_t snmpPort();
uint16_t httpPort();

// The longest a printer is given to store a kernel: `standardMs`, or less
// where KESTRUP_STORING_LIMIT_MS shortens it for a test.
int32_t storingLimitMs(int32_t standardMs);
// The longest a begun reply may stay silent: `standardMs`, or less where
// KESTRUP_SILENCE_LIMIT_MS shortens it for a test.
int32_t silenceLimitMs(int32_t standardMs);

// True when every destination outside loopback must be refused.
bool loopbackOnly();

// The loopback guard, used by every socket before a byte is sent: a resolved
// destination may be sent to unless loopbackOnly() holds and it is outside
// 127.0.0.0/8, ::1 and ::ffff:127.0.0.0/104.
bool destinationAllowed(const sockaddr* address);
// Resolves a host name or address text and judges what it resolves to.
// Returns the numeric address to connect to, or nothing when the guard
// refuses it (a name that does not resolve is refused too). Without the guard
// the host comes back as given, for the socket to resolve.
std::optional<std::string> guardedDestination(const std::string& host);

// The program folder (log, start folder of the package page): KESTRUP_HOME;
// else, for a program installed in a prefix (the marker InstalledMarker
// stands at ../share/kestrup beside it), the per-user data folder
// $XDG_DATA_HOME/Kestrup, created when missing; else the executable's
// folder when it is writable, else that data folder.
std::string programFolder();
// The same for the program at `executable`.
std::string programFolder(const std::string& executable);
// The marker that the install rule puts in the prefix, relative to the
// program's folder.
inline constexpr const char* InstalledMarker = "../share/kestrup/installed";

// The folder under which the registry stand-in keeps its stores:
// XDG_CONFIG_HOME, else ~/.config.
std::string configFolder();

// Values that a test gives the seams in place of the environment, so that no
// test writes the process's environment while Qt's threads or a simulated
// printer's thread may read it. A value given here wins over the variable of
// the same name; an empty value stands for a variable that is not set. Only
// the names this file reads may be given (anything else is a mistake in the
// test and throws std::invalid_argument). Overrides nest: each gives back
// what it found when it ends. Child processes see the environment, not these.
class TestOverride {
public:
    using Values = std::vector<std::pair<std::string, std::string>>;
    explicit TestOverride(const Values& values);
    TestOverride(std::initializer_list<std::pair<std::string, std::string>> values)
        : TestOverride(Values(values)) {}
    ~TestOverride();
    TestOverride(const TestOverride&) = delete;
    TestOverride& operator=(const TestOverride&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace Platform::Seams
