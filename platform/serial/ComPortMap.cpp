#include "serial/ComPortMap.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "registry/Registry.h"
#include "seams/Seams.h"

namespace Platform::Serial {

namespace {

namespace fs = std::filesystem;
using Platform::Registry::HKEY_CURRENT_USER;

// Each adapter's value, named by its identity, holds "number,sighting,socket"
// (earlier versions wrote no socket). The key's default value counts the
// sightings: the times the set of present adapters was seen to change. The
// adapter away longest is the one last seen at the lowest sighting. The
// socket is the /dev/serial/by-path name it was last seen under.
constexpr const char* RememberedKey = "Software\\Korvessa\\Kestrup\\Serial adapters";

// Joins the identity of a clone: the by-id name it shares and its socket.
constexpr std::string_view SeenIn = " in serial/by-path/";

std::optional<int64_t> wholeNumber(std::string_view text) {
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The number after the prefix, when the name is the prefix and digits only
// (ttyS1, not ttySAC1).
std::optional<int32_t> numberAfter(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix))
        return std::nullopt;
    auto number = wholeNumber(name.substr(prefix.size()));
    if (!number || *number < 0 || *number > 4095)
        return std::nullopt;
    return static_cast<int32_t>(*number);
}

std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
        line.pop_back();
    return line;
}

std::vector<fs::path> entriesOf(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator at(folder, ec), end; !ec && at != end; at.increment(ec))
        entries.push_back(at->path());
    return entries;
}

// The name of the link of the folder that points at each device; where two
// do, the first by name, so that every reading gives the same.
std::map<std::string, std::string> linksByDevice(const fs::path& folder) {
    std::map<std::string, std::string> links;
    for (const fs::path& entry : entriesOf(folder)) {
        std::error_code ec;
        fs::path target = fs::read_symlink(entry, ec);
        if (ec)
            continue;
        std::string name = entry.filename().string();
        auto [at, added] = links.emplace(target.filename().string(), name);
        if (!added && name < at->second)
            at->second = name;
    }
    return links;
}

struct UsbDevice {
    fs::path folder;
    // The interface the tty belongs to, ":1.0" say: ports of one adapter
    // differ in it.
    std::string interface;
};

// The USB device a tty belongs to: the first folder above its device that
// tells a vendor.
UsbDevice usbDeviceOf(const fs::path& ttyFolder) {
    std::error_code ec;
    fs::path at = fs::canonical(ttyFolder / "device", ec);
    fs::path below;
    for (int up = 0; !ec && up < 4 && at.has_relative_path(); ++up, below = at, at = at.parent_path())
        if (fs::exists(at / "idVendor", ec)) {
            const std::string name = below.filename().string();
            const std::string device = at.filename().string();
            return {at, name.starts_with(device) ? name.substr(device.size()) : name};
        }
    return {};
}

struct Adapter {
    std::string tty;
    int32_t kind = 0; // ttyACM before ttyUSB
    int32_t index = 0;
    UsbDevice usbDevice;
    // The USB device tells a serial number; udev puts it into the by-id name.
    bool ownSerial = false;
    // Vendor, model, serial number and interface: adapters that tell the same
    // are clones, which udev gives one by-id name.
    std::string cloneKey;
    // Its by-id name, or that of a clone that the name leads to instead.
    std::string byId;
    std::string socket;
    std::string identity;
    // For an adapter without a serial number, the by-id name of its model,
    // by which it was known while it was alone.
    std::string formerIdentity;
    std::string name;
};

struct Memory {
    int32_t number = 0;
    int64_t sighting = -1;
    std::string socket;
};

std::map<std::string, Memory> remembered() {
    std::map<std::string, Memory> memory;
    for (const std::string& identity : Registry::ValueNames(HKEY_CURRENT_USER, RememberedKey)) {
        if (identity.empty())
            continue;
        std::string data = Registry::QueryValue(HKEY_CURRENT_USER, RememberedKey, identity).value_or("");
        const size_t comma = data.find(',');
        const size_t second = comma == std::string::npos ? comma : data.find(',', comma + 1);
        auto number = wholeNumber(std::string_view(data).substr(0, comma));
        auto sighting = comma == std::string::npos
                            ? std::nullopt
                            : wholeNumber(std::string_view(data).substr(comma + 1, second - comma - 1));
        // A value that is not the map's own is not trusted with a number.
        if (number && sighting && *number >= 1 && *number <= ComPortMap::LastAdapterNumber)
            memory[identity] = {static_cast<int32_t>(*number), *sighting,
                                second == std::string::npos ? std::string() : data.substr(second + 1)};
    }
    return memory;
}

void remember(const std::string& identity, const Memory& memory) {
    Registry::SetValue(HKEY_CURRENT_USER, RememberedKey, identity,
                       std::to_string(memory.number) + "," + std::to_string(memory.sighting) + "," +
                           memory.socket);
}

// The number an earlier version remembered under a former identity goes to
// the present one, unless that has one of its own; the former is forgotten.
// Taken by value: it may be the key of the memory erased.
void inherit(std::map<std::string, Memory>& memory, std::string former, const std::string& identity) {
    auto at = memory.find(former);
    if (at == memory.end())
        return;
    if (auto [now, added] = memory.try_emplace(identity, at->second); added)
        remember(identity, now->second);
    memory.erase(at);
    Registry::DeleteValue(HKEY_CURRENT_USER, RememberedKey, former);
}

// Where an adapter that is away would be found: by its own link, else, when
// that leads to a clone now, by its socket's; never by a link that leads to
// another device now.
std::string awayDevice(const fs::path& dev, const std::string& identity, const Memory& known) {
    std::vector<fs::path> links;
    if (identity.find(SeenIn) == std::string::npos)
        links.push_back(dev / identity);
    if (!known.socket.empty())
        links.push_back(dev / "serial/by-path" / known.socket);
    for (const fs::path& link : links) {
        std::error_code ec;
        if (!fs::exists(link, ec))
            return link.string();
    }
    return {};
}

} // namespace

ComPortMap ComPortMap::read() {
    const fs::path root = Seams::deviceRoot();
    const fs::path ttys = root / "sys/class/tty";
    const fs::path dev = root / "dev";

    ComPortMap map;
    std::set<int32_t> builtIn;
    std::vector<Adapter> adapters;
    for (const fs::path& entry : entriesOf(ttys)) {
        const std::string name = entry.filename().string();
        if (auto n = numberAfter(name, "ttyS")) {
            // Linux makes ttyS0 to ttyS31 whether a UART is behind them or not.
            const std::string type = firstLine(entry / "type");
            if (type.empty() || type == "0")
                continue;
            builtIn.insert(*n + 1);
            map.entries_.push_back({*n + 1, (dev / name).string(), false, true, {}});
            continue;
        }
        auto acm = numberAfter(name, "ttyACM");
        auto usb = numberAfter(name, "ttyUSB");
        if (!acm && !usb)
            continue;
        Adapter adapter;
        adapter.tty = name;
        adapter.kind = acm ? 0 : 1;
        adapter.index = acm ? *acm : *usb;
        adapter.usbDevice = usbDeviceOf(entry);
        if (const fs::path& usbDevice = adapter.usbDevice.folder; !usbDevice.empty()) {
            const std::string serial = firstLine(usbDevice / "serial");
            adapter.ownSerial = !serial.empty();
            if (adapter.ownSerial)
                adapter.cloneKey = firstLine(usbDevice / "idVendor") + ":" +
                                   firstLine(usbDevice / "idProduct") + ":" + serial +
                                   adapter.usbDevice.interface;
            adapter.name = firstLine(usbDevice / "product");
        }
        adapters.push_back(std::move(adapter));
    }
    std::sort(adapters.begin(), adapters.end(), [](const Adapter& a, const Adapter& b) {
        return std::pair(a.kind, a.index) < std::pair(b.kind, b.index);
    });

    // udev links a by-id name to the adapter plugged in last: a clone whose
    // name leads to another is known by that one's.
    const auto byId = linksByDevice(dev / "serial/by-id");
    const auto byPath = linksByDevice(dev / "serial/by-path");
    std::map<std::string, std::string> cloneNames;
    for (Adapter& adapter : adapters) {
        if (auto id = byId.find(adapter.tty); id != byId.end()) {
            adapter.byId = id->second;
            if (adapter.ownSerial)
                cloneNames.emplace(adapter.cloneKey, adapter.byId);
        }
        if (auto path = byPath.find(adapter.tty); path != byPath.end())
            adapter.socket = path->second;
    }

    // Identities: an adapter with a serial number of its own is known by its
    // by-id name, in any socket, and its clones as told below. Adapters
    // without one all get the by-id name of their model, which udev links to
    // the one plugged in last, so each is known by its USB socket; so is one
    // whose by-id name is not there.
    std::map<std::string, Memory> memory = remembered();
    std::map<std::string, std::vector<Adapter*>> byName;
    for (Adapter& adapter : adapters) {
        if (auto clone = cloneNames.find(adapter.cloneKey); adapter.byId.empty() && clone != cloneNames.end())
            adapter.byId = clone->second;
        if (adapter.ownSerial && !adapter.byId.empty())
            byName[adapter.byId].push_back(&adapter);
        else if (!adapter.socket.empty())
            adapter.identity = "serial/by-path/" + adapter.socket;
        else
            adapter.identity = adapter.tty;
        if (!adapter.ownSerial && !adapter.byId.empty())
            adapter.formerIdentity = "serial/by-id/" + adapter.byId;
        if (adapter.name.empty())
            adapter.name = adapter.byId;
    }
    // Clones can be told apart by their sockets only. The one in the socket
    // where the by-id name was last seen is known by the name, one in the
    // socket where a clone was seen as that clone. Of the others, the first
    // takes the name if none has it, as an adapter moved to another socket
    // would; not once the name is known to be cloned and where it was seen,
    // as which clone moved cannot be told. The rest are new clones. Without
    // a socket, which tells none apart, a clone is known by its tty.
    for (const auto& [name, clones] : byName) {
        const std::string identity = "serial/by-id/" + name;
        auto known = memory.find(identity);
        auto seenIn = [&](const Adapter* clone) {
            return clone->socket.empty() ? clone->tty : identity + std::string(SeenIn) + clone->socket;
        };
        // Earlier versions wrote no sockets and knew a clone that the name
        // did not lead to by its socket, the other by the name: such a value
        // in a clone's socket, the name remembered too, was a clone's. Only
        // while clones are here: an adapter alone was known by the name, and
        // the value of its socket may be a twin's that sat there.
        for (const Adapter* clone : clones)
            if (auto former = memory.find("serial/by-path/" + clone->socket);
                clones.size() > 1 && known != memory.end() && former != memory.end() &&
                former->second.socket.empty())
                inherit(memory, former->first, seenIn(clone));
        for (Adapter* clone : clones)
            if (known != memory.end() && !clone->socket.empty() && known->second.socket == clone->socket)
                clone->identity = identity;
            else if (memory.contains(seenIn(clone)))
                clone->identity = seenIn(clone);
        const bool cloned = std::ranges::any_of(memory, [&](const auto& entry) {
            return entry.first.starts_with(identity + std::string(SeenIn));
        });
        bool named =
            (cloned && known != memory.end() && !known->second.socket.empty()) ||
            std::ranges::any_of(clones, [&](const Adapter* clone) { return clone->identity == identity; });
        for (Adapter* clone : clones)
            if (clone->identity.empty()) {
                clone->identity = named ? seenIn(clone) : identity;
                named = true;
            }
    }
    std::set<std::string> identities;
    for (const Adapter& adapter : adapters)
        identities.insert(adapter.identity);

    int64_t sighting =
        wholeNumber(Registry::QueryValue(HKEY_CURRENT_USER, RememberedKey, "").value_or("")).value_or(0);

    // Adapters without a serial number were once known by the by-id name of
    // their model while no twin was here. A number remembered under that
    // name goes to the adapter the name leads to; the name itself is
    // forgotten, as it would lead to any twin.
    for (const Adapter& adapter : adapters)
        inherit(memory, adapter.formerIdentity, adapter.identity);

    // Present adapters keep their numbers unless a built-in UART has come to
    // hold it, or another present adapter claimed it first.
    std::set<int32_t> claimed;
    std::vector<Adapter*> unnumbered;
    for (Adapter& adapter : adapters) {
        auto known = memory.find(adapter.identity);
        if (known != memory.end() && !builtIn.contains(known->second.number) &&
            claimed.insert(known->second.number).second)
            continue;
        if (known != memory.end()) {
            memory.erase(known);
            Registry::DeleteValue(HKEY_CURRENT_USER, RememberedKey, adapter.identity);
        }
        unnumbered.push_back(&adapter);
    }
    auto present = [&](const std::string& identity) { return identities.contains(identity); };
    for (Adapter* adapter : unnumbered) {
        while (true) {
            std::set<int32_t> taken = builtIn;
            for (const auto& [identity, known] : memory)
                taken.insert(known.number);
            int32_t free = 1;
            while (free <= LastAdapterNumber && taken.contains(free))
                ++free;
            if (free <= LastAdapterNumber) {
                memory[adapter->identity].number = free;
                break;
            }
            auto longestAway = memory.end();
            for (auto at = memory.begin(); at != memory.end(); ++at)
                if (!present(at->first) &&
                    (longestAway == memory.end() || at->second.sighting < longestAway->second.sighting))
                    longestAway = at;
            // Every number is held by a device that is here: this one has none.
            if (longestAway == memory.end())
                break;
            Registry::DeleteValue(HKEY_CURRENT_USER, RememberedKey, longestAway->first);
            memory.erase(longestAway);
        }
    }

    bool changed = false;
    for (const Adapter& adapter : adapters)
        if (auto known = memory.find(adapter.identity);
            known != memory.end() && known->second.socket != adapter.socket) {
            known->second.socket = adapter.socket;
            changed = true;
        }
    for (const auto& [identity, known] : memory)
        changed = changed || (present(identity) ? known.sighting != sighting : known.sighting == sighting);
    if (changed) {
        ++sighting;
        Registry::SetValue(HKEY_CURRENT_USER, RememberedKey, "", std::to_string(sighting));
        for (auto& [identity, known] : memory)
            if (present(identity)) {
                known.sighting = sighting;
                remember(identity, known);
            }
    }

    for (const Adapter& adapter : adapters) {
        auto known = memory.find(adapter.identity);
        const int32_t number = known == memory.end() ? 0 : known->second.number;
        (number ? map.entries_ : map.unnumbered_)
            .push_back({number, (dev / adapter.tty).string(), true, true, adapter.name});
    }
    std::sort(map.entries_.begin(), map.entries_.end(),
              [](const ComPortEntry& a, const ComPortEntry& b) { return a.number < b.number; });
    std::vector<ComPortEntry> away;
    for (const auto& [identity, known] : memory)
        if (!present(identity) && !map.find(known.number))
            away.push_back({known.number, awayDevice(dev, identity, known), true, false, {}});
    std::sort(away.begin(), away.end(),
              [](const ComPortEntry& a, const ComPortEntry& b) { return a.number < b.number; });
    map.entries_.insert(map.entries_.end(), away.begin(), away.end());
    return map;
}

const ComPortEntry* ComPortMap::find(int32_t number) const {
    auto at = std::find_if(entries_.begin(), entries_.end(),
                           [&](const ComPortEntry& entry) { return entry.number == number; });
    return at == entries_.end() ? nullptr : &*at;
}

} // namespace Platform::Serial
