/*
 * Reads the program's settings from environment variables, each through variable(), which first
 * checks a process-wide override map that TestOverride fills. An override holding the empty string
 * counts as not set, like an empty or missing variable, so a test can hide a real one. Numeric
 * settings are parsed, range-checked and fall back to a default. The loopback setting filters
 * network destinations by address. The folder functions choose where files go from the
 * executable's location and the XDG and HOME variables.
 */
#include "seams/Seams.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <stdexcept>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform::Seams {

namespace {

// Every variable this file reads; a test may override these and no other.
constexpr std::string_view knownNames[] = {
    "KESTRUP_COM_DIR",
    "KESTRUP_DEVICE_ROOT",
    "KESTRUP_BROADCAST",
    "KESTRUP_SNMP_PORT",
    "KESTRUP_HTTP_PORT",
    "KESTRUP_LOOPBACK_ONLY",
    "KESTRUP_HOME",
    "XDG_CONFIG_HOME",
    "XDG_DATA_HOME",
    "HOME",
    "KESTRUP_STORING_LIMIT_MS",
    "KESTRUP_SILENCE_LIMIT_MS",
};

// Guards the override map between TestOverride and variable().
std::mutex overridesLock;
// Being a function-local static, the map is built on first use whatever the order in which other
// files initialize.
std::map<std::string, std::string, std::less<>>& overrides() {
    static std::map<std::string, std::string, std::less<>> values;
    return values;
}

// The lock covers only the map lookup and is released before getenv.
std::optional<std::string> variable(const char* name) {
    {
        std::lock_guard lock(overridesLock);
        auto found = overrides().find(std::string_view(name));
        if (found != overrides().end()) {
            // An empty override hides the real variable instead of falling through to getenv.
            if (found->second.empty())
                return std::nullopt;
            return found->second;
        }
    }
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

// A whole number from `low` to `high`; anything else counts as not set.
long numberVariable(const char* name, long low, long high, long fallback) {
    auto value = variable(name);
    if (!value)
        return fallback;
    char* end = nullptr;
    // Example: "8080" gives 8080, while "80x" stops at 'x' and falls back. "70000" lies above
    // 65535 and falls back, and so does an overflow, because strtol then returns LONG_MAX.
    long number = std::strtol(value->c_str(), &end, 10);
    if (*end != '\0' || number < low || number > high)
        return fallback;
    return number;
}

} // namespace

std::optional<std::string> comDirectory() {
    return variable("KESTRUP_COM_DIR");
}

std::string deviceRoot() {
    return variable("KESTRUP_DEVICE_ROOT").value_or("/");
}

std::string broadcastAddress() {
    return variable("KESTRUP_BROADCAST").value_or("255.255.255.255");
}

uint16_t snmpPort() {
    return static_cast<uint16_t>(numberVariable("KESTRUP_SNMP_PORT", 1, 65535, 161));
}

uint16_t httpPort() {
    return static_cast<uint16_t>(numberVariable("KESTRUP_HTTP_PORT", 1, 65535, 80));
}

int32_t storingLimitMs(int32_t standardMs) {
    // The range ends at the standard, so the variable can only shorten the limit; 0, negatives or
    // anything above standardMs give standardMs.
    return static_cast<int32_t>(numberVariable("KESTRUP_STORING_LIMIT_MS", 1, standardMs, standardMs));
}

int32_t silenceLimitMs(int32_t standardMs) {
    return static_cast<int32_t>(numberVariable("KESTRUP_SILENCE_LIMIT_MS", 1, standardMs, standardMs));
}

bool loopbackOnly() {
    // Only exactly "1" turns the setting on.
    return variable("KESTRUP_LOOPBACK_ONLY").value_or("") == "1";
}

bool destinationAllowed(const sockaddr* address) {
    if (!loopbackOnly())
        return true;
    if (!address)
        return false;
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const in6_addr& in6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&in6))
            return true;
        // Bytes 12 to 15 of a v4-mapped address hold the IPv4 address, so byte 12 is its first
        // octet.
        return IN6_IS_ADDR_V4MAPPED(&in6) && in6.s6_addr[12] == 127;
    }
    return false;
}

// Returns the numeric text of the judged address rather than the name, so the later connection
// cannot resolve to something else.
std::optional<std::string> guardedDestination(const std::string& host) {
    if (!loopbackOnly())
        return host;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    std::optional<std::string> result;
    char text[INET6_ADDRSTRLEN] = {};
    // The first address is the one a socket would use: judge that one.
    if (destinationAllowed(found->ai_addr) &&
        getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0)
        result = text;
    freeaddrinfo(found);
    return result;
}

std::string programFolder() {
    std::error_code ec;
    // If the link cannot be read, the empty path sends programFolder straight to the data folder.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return programFolder(ec ? std::string() : exe.string());
}

// Precedence: KESTRUP_HOME, then a writable folder of the executable without the marker file, then
// the user's data folder.
std::string programFolder(const std::string& executable) {
    if (auto home = variable("KESTRUP_HOME"))
        return *home;
    std::error_code ec;
    const auto folder = std::filesystem::path(executable).parent_path();
    // An installed program shares its folder with others and with every
    // user: each user keeps a log of their own.
    const bool installed = !folder.empty() && std::filesystem::is_regular_file(folder / InstalledMarker, ec);
    if (!folder.empty() && !installed && ::access(folder.c_str(), W_OK) == 0)
        return folder.string();
    // Example: with neither XDG_DATA_HOME nor HOME set, the base is /tmp/.local/share.
    std::string data =
        variable("XDG_DATA_HOME").value_or(variable("HOME").value_or("/tmp") + "/.local/share");
    auto dataFolder = std::filesystem::path(data) / "Kestrup";
    // The folder is created when missing, and the path is returned either way.
    std::filesystem::create_directories(dataFolder, ec);
    return dataFolder.string();
}

// An empty XDG_CONFIG_HOME counts as unset, so the fallback under HOME applies.
std::string configFolder() {
    if (auto config = variable("XDG_CONFIG_HOME"))
        return *config;
    return variable("HOME").value_or("/tmp") + "/.config";
}

// A name that no seam reads is refused, so an override cannot silently miss. Each name's previous
// override, or its absence, is saved before it is replaced.
TestOverride::TestOverride(const Values& values) {
    std::lock_guard lock(overridesLock);
    for (const auto& [name, value] : values) {
        if (std::find(std::begin(knownNames), std::end(knownNames), name) == std::end(knownNames))
            throw std::invalid_argument("no seam reads the variable " + name);
        auto found = overrides().find(name);
        saved_.emplace_back(name, found == overrides().end() ? std::nullopt
                                                             : std::optional<std::string>(found->second));
        overrides()[name] = value;
    }
}

TestOverride::~TestOverride() {
    std::lock_guard lock(overridesLock);
    // Restoring runs in reverse, so a name given twice ends as it was before the first. Example: X
    // is absent, then overridden to a and then b; restoring puts back a and then erases X.
    for (auto at = saved_.rbegin(); at != saved_.rend(); ++at) {
        if (at->second)
            overrides()[at->first] = *at->second;
        else
            overrides().erase(at->first);
    }
}

} // namespace Platform::Seams
