/*
 * Turns COM port numbers into devices and probes them. When Seams::comDirectory() names a folder,
 * COMn is a file in it; otherwise each call reads the device map afresh through
 * ComPortMap::read(). The probes open the device through a local SerialDevice.
 */
#include "serial/ComPorts.h"

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "seams/Seams.h"
#include "serial/SerialDevice.h"

namespace Platform::Serial {

namespace {

// The group that may use the device; dialout, where serial lines belong,
// when the device has none of its own.
std::string deviceGroup(const std::string& path) {
    // A failed stat, or a device owned by group 0, falls back to dialout.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        if (const struct group* entry = ::getgrgid(st.st_gid); entry && st.st_gid != 0)
            return entry->gr_name;
    return "dialout";
}

std::string userName() {
    if (const struct passwd* entry = ::getpwuid(::geteuid()))
        return entry->pw_name;
    // Without a passwd entry for the effective user, the advice names USER literally.
    return "USER";
}

} // namespace

std::optional<ComPortEntry> comPort(int32_t portNumber) {
    // Numbers below 1 never name a port, since 0 marks an unnumbered adapter.
    if (portNumber < 1)
        return std::nullopt;
    if (auto dir = Seams::comDirectory())
        return ComPortEntry{portNumber, *dir + "/COM" + std::to_string(portNumber), false, true, {}};
    // Each lookup rereads the map, which may give new adapters numbers and store them.
    ComPortMap map = ComPortMap::read();
    if (const ComPortEntry* entry = map.find(portNumber))
        return *entry;
    return std::nullopt;
}

std::vector<ComPortEntry> unnumberedAdapters() {
    if (Seams::comDirectory())
        return {};
    return ComPortMap::read().unnumbered();
}

std::string comPortDevice(int32_t portNumber) {
    auto port = comPort(portNumber);
    return port ? port->device : std::string();
}

int comPortOpenError(int32_t portNumber) {
    std::string device = comPortDevice(portNumber);
    if (device.empty())
        return ENOENT;
    SerialDevice line;
    return line.open(device);
}

bool comPortAvailable(int32_t portNumber) {
    return comPortOpenError(portNumber) == 0;
}

uint32_t comPortModemStatus(int32_t portNumber) {
    std::string device = comPortDevice(portNumber);
    SerialDevice line;
    // An absent device and a failed open both read as 0, as when there are no modem lines.
    if (device.empty() || line.open(device) != 0)
        return 0;
    return line.modemStatus().value_or(0);
}

std::string accessAdvice(const std::string& device) {
    const std::string group = deviceGroup(device);
    return "You may not open " + device + ": add your user to the group " + group + " (sudo usermod -aG " +
           group + " " + userName() + "), then log in again.";
}

} // namespace Platform::Serial
