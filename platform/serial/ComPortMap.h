#pragma once
// The one place that says which serial device COMn is. Built-in UARTs keep
// the numbers of their names (ttySn is COM(n+1)), and only those with a UART
// behind them count. USB adapters (ttyUSB*, ttyACM*) get the lowest number
// that no present built-in UART has and no other adapter has been given; the
// number is remembered in the settings under the adapter's identity, so that
// the adapter keeps it when it is plugged in again. The identity of an
// adapter with a serial number of its own is its /dev/serial/by-id name, so
// it keeps its number in any socket; adapters without one share that name
// with every adapter of their model, so theirs is their USB socket's
// /dev/serial/by-path name. Clones, adapters that report one serial number,
// share their by-id name too: the map remembers the socket each adapter was
// last seen in, and clones are told apart by it; one in a socket where none
// was seen gets a number of its own. Where an adapter has no by-path name,
// its tty name stands for its socket. When COM1 to COM15 are all taken, the
// adapter away longest gives its number up.
//
// The device tree is read under Seams::deviceRoot(), which stands for the
// root of /sys and /dev.
#include <cstdint>
#include <string>
#include <vector>

namespace Platform::Serial {

struct ComPortEntry {
    int32_t number = 0;
    // The device to open. For an adapter that is away, the link under
    // /dev/serial by which it would be found, which is not there now: its
    // socket's when its by-id name leads to a clone now. Empty when those
    // links lead to other devices now.
    std::string device;
    bool adapter = false;
    bool present = true;
    // An adapter's USB product text, else its /dev/serial/by-id name.
    std::string adapterName;
};

class ComPortMap {
public:
    // The highest number an adapter is given: what the serial page lists.
    static constexpr int32_t LastAdapterNumber = 15;

    // The device tree as it is now. Adapters seen for the first time get
    // their numbers here, and what changed is remembered.
    static ComPortMap read();

    // The entry of COMn; nothing when no device is COMn.
    const ComPortEntry* find(int32_t number) const;
    // Present devices first, by number, then the adapters that are away.
    const std::vector<ComPortEntry>& entries() const { return entries_; }
    // Adapters that are here without a number (numbered 0): every number
    // is held by a device that is here.
    const std::vector<ComPortEntry>& unnumbered() const { return unnumbered_; }

private:
    std::vector<ComPortEntry> entries_;
    std::vector<ComPortEntry> unnumbered_;
};

} // namespace Platform::Serial
