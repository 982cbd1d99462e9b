// The COM port map on made-up device trees: which devices count, the numbers
// adapters get and keep, and the number given up when all are taken.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DeviceTree.h"
#include "TempFolder.h"
#include "registry/Registry.h"
#include "seams/Seams.h"
#include "serial/ComPortMap.h"
#include "serial/ComPorts.h"

namespace Platform::Serial {
namespace {

using Platform::Registry::HKEY_CURRENT_USER;
using Testing::DeviceTree;

// Where the map remembers adapters, as earlier versions left it too.
const std::string rememberedKey = "Software\\Korvessa\\Kestrup\\Serial adapters";

class ComPortMapTest : public testing::Test {
protected:
    // "COMn device" of each present entry, "COMn device away" of the others;
    // no two of them lead to one device.
    static std::vector<std::string> listed() {
        std::vector<std::string> lines;
        std::set<std::filesystem::path> devices;
        const ComPortMap map = ComPortMap::read();
        for (const ComPortEntry& entry : map.entries()) {
            lines.push_back("COM" + std::to_string(entry.number) + " " + entry.device +
                            (entry.present ? "" : " away"));
            std::error_code ec;
            auto device = std::filesystem::canonical(entry.device, ec);
            EXPECT_TRUE(ec || devices.insert(device).second) << lines.back() << " leads to " << device;
        }
        return lines;
    }
    // The entry of COMn, an empty one (numbered 0) when there is none.
    static ComPortEntry entry(const ComPortMap& map, int number) {
        const ComPortEntry* found = map.find(number);
        return found ? *found : ComPortEntry{};
    }
    std::string at(int number, const std::string& device) const {
        return "COM" + std::to_string(number) + " " + tree.device(device);
    }

    DeviceTree tree;
    TempFolder settings;
    Seams::TestOverride seams{{{"KESTRUP_DEVICE_ROOT", tree.root().string()},
                               {"XDG_CONFIG_HOME", settings.path().string()},
                               {"KESTRUP_COM_DIR", ""}}};
};

const DeviceTree::Adapter ftdi{"ttyUSB0",
                               "1-2",
                               "FT232R USB UART",
                               "A50285BI",
                               "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
                               "pci-0000:00:14.0-usb-0:2:1.0-port0"};
const DeviceTree::Adapter modem{
    "ttyACM0", "1-3", "", "", "usb-Vantor_Printer_Link-if00", "pci-0000:00:14.0-usb-0:3:1.0", "2341", "0043"};

TEST_F(ComPortMapTest, BuiltInUartsKeepTheirNamesNumbersAndAdaptersTakeTheLowestFreeOnes) {
    tree.uart(0, 4);
    tree.uart(1, 0); // a name without a UART behind it
    tree.uart(2, 4);
    tree.plug(ftdi);
    tree.plug(modem);
    EXPECT_EQ(listed(),
              (std::vector<std::string>{at(1, "ttyS0"), at(2, "ttyACM0"), at(3, "ttyS2"), at(4, "ttyUSB0")}));
    ComPortMap map = ComPortMap::read();
    EXPECT_FALSE(entry(map, 1).adapter);
    EXPECT_EQ(entry(map, 1).adapterName, "");
    // An adapter is named by its product text, else by its by-id name.
    EXPECT_EQ(entry(map, 4).adapterName, "FT232R USB UART");
    EXPECT_EQ(entry(map, 2).adapterName, "usb-Vantor_Printer_Link-if00");
    EXPECT_EQ(map.find(5), nullptr);
    EXPECT_EQ(comPortDevice(4), tree.device("ttyUSB0"));
    EXPECT_EQ(comPortDevice(5), "");
    EXPECT_EQ(comPortOpenError(5), ENOENT);

    // The tests' folder wins over the map.
    TempFolder ports;
    Seams::TestOverride comDir{{{"KESTRUP_COM_DIR", ports.path().string()}}};
    EXPECT_EQ(comPortDevice(4), ports / "COM4");
    EXPECT_EQ(comPortDevice(9), ports / "COM9");
}

TEST_F(ComPortMapTest, AnAdapterKeepsItsNumberWhenPluggedInAgainAndAnotherDoesNotTakeIt) {
    tree.uart(0, 4);
    tree.plug(ftdi);
    EXPECT_EQ(listed(), (std::vector<std::string>{at(1, "ttyS0"), at(2, "ttyUSB0")}));
    tree.unplug(ftdi);
    // Away, the adapter is still COM2: by a link that is not there.
    EXPECT_EQ(listed(),
              (std::vector<std::string>{at(1, "ttyS0"), at(2, "serial/by-id/" + ftdi.byId) + " away"}));
    auto other = modem;
    other.tty = "ttyUSB0";
    tree.plug(other);
    EXPECT_EQ(listed(), (std::vector<std::string>{at(1, "ttyS0"), at(3, "ttyUSB0"),
                                                  at(2, "serial/by-id/" + ftdi.byId) + " away"}));
    // Back in another socket, under another name.
    auto moved = ftdi;
    moved.tty = "ttyUSB1";
    moved.usbPath = "1-4";
    moved.byPath = "pci-0000:00:14.0-usb-0:4:1.0-port0";
    tree.plug(moved);
    EXPECT_EQ(listed(), (std::vector<std::string>{at(1, "ttyS0"), at(2, "ttyUSB1"), at(3, "ttyUSB0")}));

    // A built-in UART that appears holds its own number: the adapter moves.
    tree.uart(1, 4);
    EXPECT_EQ(listed(),
              (std::vector<std::string>{at(1, "ttyS0"), at(2, "ttyS1"), at(3, "ttyUSB0"), at(4, "ttyUSB1")}));
}

// Two of a model without a serial number: udev gives both the by-id name of
// the model and links it to the one plugged in last.
const DeviceTree::Adapter twinA{"ttyUSB0",
                                "1-2",
                                "USB Serial",
                                "",
                                "usb-1a86_USB_Serial-if00-port0",
                                "pci-0000:00:14.0-usb-0:2:1.0-port0",
                                "1a86",
                                "7523"};
DeviceTree::Adapter inSocket(DeviceTree::Adapter adapter, const std::string& tty, int socket) {
    const std::string number = std::to_string(socket);
    adapter.tty = tty;
    adapter.usbPath = "1-" + number;
    adapter.byPath = "pci-0000:00:14.0-usb-0:" + number + ":1.0-port0";
    return adapter;
}
const DeviceTree::Adapter twinB = inSocket(twinA, "ttyUSB1", 3);

TEST_F(ComPortMapTest, TwinsWithoutSerialNumbersAreKnownByTheirSocketsWhetherTheOtherIsHereOrNot) {
    tree.plug(twinA);
    EXPECT_EQ(listed(), (std::vector<std::string>{at(1, "ttyUSB0")}));
    tree.plug(twinB);
    EXPECT_EQ(listed(), (std::vector<std::string>{at(1, "ttyUSB0"), at(2, "ttyUSB1")}));
    tree.unplug(twinA);
    EXPECT_EQ(listed(), (std::vector<std::string>{at(2, "ttyUSB1"),
                                                  at(1, "serial/by-path/" + twinA.byPath) + " away"}));
    const auto back = inSocket(twinA, "ttyUSB2", 2);
    tree.plug(back);
    EXPECT_EQ(listed(), (std::vector<std::string>{at(1, "ttyUSB2"), at(2, "ttyUSB1")}));

    // An adapter with a serial number, once seen elsewhere, in the twin's
    // socket: the twin's link leads to it now, the twin's number does not.
    tree.plug(inSocket(ftdi, "ttyUSB3", 4));
    EXPECT_EQ(listed(), (std::vector<std::string>{at(1, "ttyUSB2"), at(2, "ttyUSB1"), at(3, "ttyUSB3")}));
    tree.unplug(inSocket(ftdi, "ttyUSB3", 4));
    tree.unplug(twinB);
    tree.plug(inSocket(ftdi, "ttyUSB1", 3));
    EXPECT_EQ(listed(), (std::vector<std::string>{at(1, "ttyUSB2"), at(3, "ttyUSB1"), "COM2  away"}));
    EXPECT_EQ(comPortOpenError(2), ENOENT);
}

// Clones: adapters that report one serial number, as cheap ones often do.
// udev gives them one by-id name and links it to the one plugged in last.
TEST_F(ComPortMapTest, ClonesKeepTheirNumbersByTheSocketsTheyWereSeenInWhetherTheOtherIsHereOrNot) {
    // The first as an earlier version remembered it: without its socket. It
    // is ttyUSB1, so that no order of names decides.
    Registry::SetValue(HKEY_CURRENT_USER, rememberedKey, "", "1");
    Registry::SetValue(HKEY_CURRENT_USER, rememberedKey, "serial/by-id/" + ftdi.byId, "3,1");
    const auto first = inSocket(ftdi, "ttyUSB1", 2);
    const auto clone = inSocket(ftdi, "ttyUSB0", 3);
    const std::vector<std::string> both{at(1, "ttyUSB0"), at(3, "ttyUSB1")};
    tree.plug(first);
    EXPECT_EQ(listed(), (std::vector<std::string>{at(3, "ttyUSB1")}));
    tree.plug(clone);
    EXPECT_EQ(listed(), both);
    tree.unplug(first);
    EXPECT_EQ(listed(), (std::vector<std::string>{at(1, "ttyUSB0"),
                                                  at(3, "serial/by-path/" + first.byPath) + " away"}));
    tree.plug(first);
    EXPECT_EQ(listed(), both);
    tree.unplug(clone);
    EXPECT_EQ(listed(), (std::vector<std::string>{at(3, "ttyUSB1"),
                                                  at(1, "serial/by-path/" + clone.byPath) + " away"}));
    tree.plug(clone);
    EXPECT_EQ(listed(), both);
    // udev links the name to the one left.
    tree.unplug(clone);
    EXPECT_EQ(listed(), (std::vector<std::string>{at(3, "ttyUSB1"),
                                                  at(1, "serial/by-path/" + clone.byPath) + " away"}));
    // A clone in a socket where none was seen cannot be told from the one
    // away: it gets a number of its own, and the other keeps its own.
    tree.unplug(first);
    const auto moved = inSocket(ftdi, "ttyUSB0", 8);
    tree.plug(moved);
    EXPECT_EQ(listed(),
              (std::vector<std::string>{at(2, "ttyUSB0"), at(1, "serial/by-path/" + clone.byPath) + " away",
                                        at(3, "serial/by-path/" + first.byPath) + " away"}));
    tree.plug(first);
    EXPECT_EQ(listed(), (std::vector<std::string>{at(2, "ttyUSB0"), at(3, "ttyUSB1"),
                                                  at(1, "serial/by-path/" + clone.byPath) + " away"}));
    tree.unplug(moved);
    tree.plug(clone);
    const std::string movedAway = at(2, "serial/by-path/" + moved.byPath) + " away";
    EXPECT_EQ(listed(), (std::vector<std::string>{at(1, "ttyUSB0"), at(3, "ttyUSB1"), movedAway}));

    // Clones with two ports: each port keeps the number of its interface.
    auto port = [](const std::string& tty, int socket, int interface) {
        const std::string usb = std::to_string(socket), ifNumber = std::to_string(interface);
        return DeviceTree::Adapter{tty,
                                   "1-" + usb,
                                   "Dual RS232",
                                   "FT4D1",
                                   "usb-FTDI_Dual_RS232_FT4D1-if0" + ifNumber + "-port0",
                                   "pci-0000:00:14.0-usb-0:" + usb + ":1." + ifNumber + "-port0",
                                   "0403",
                                   "6010",
                                   "1." + ifNumber};
    };
    tree.plug(port("ttyUSB2", 4, 0));
    tree.plug(port("ttyUSB3", 4, 1));
    EXPECT_EQ(listed(), (std::vector<std::string>{at(1, "ttyUSB0"), at(3, "ttyUSB1"), at(4, "ttyUSB2"),
                                                  at(5, "ttyUSB3"), movedAway}));
    tree.plug(port("ttyUSB4", 5, 0));
    tree.plug(port("ttyUSB5", 5, 1));
    EXPECT_EQ(listed(),
              (std::vector<std::string>{at(1, "ttyUSB0"), at(3, "ttyUSB1"), at(4, "ttyUSB2"),
                                        at(5, "ttyUSB3"), at(6, "ttyUSB4"), at(7, "ttyUSB5"), movedAway}));

    // Clones seen first together: each gets a number of its own.
    auto fresh = ftdi;
    fresh.serial = "C3";
    fresh.byId = "usb-FTDI_FT232R_USB_UART_C3-if00-port0";
    tree.plug(inSocket(fresh, "ttyUSB6", 6));
    tree.plug(inSocket(fresh, "ttyUSB7", 7));
    EXPECT_EQ(listed(), (std::vector<std::string>{at(1, "ttyUSB0"), at(3, "ttyUSB1"), at(4, "ttyUSB2"),
                                                  at(5, "ttyUSB3"), at(6, "ttyUSB4"), at(7, "ttyUSB5"),
                                                  at(8, "ttyUSB6"), at(9, "ttyUSB7"), movedAway}));

    // Clones without by-path links are told apart by their ttys, read after read.
    auto unlinked = [&](const std::string& tty, int socket) {
        auto clone = inSocket(fresh, tty, socket);
        clone.serial = "C4";
        clone.byId = "usb-FTDI_FT232R_USB_UART_C4-if00-port0";
        clone.byPath.clear();
        return clone;
    };
    tree.plug(unlinked("ttyUSB8", 9));
    tree.plug(unlinked("ttyUSB9", 10));
    for (int read = 0; read < 2; ++read) {
        const ComPortMap map = ComPortMap::read();
        EXPECT_EQ(entry(map, 10).device, tree.device("ttyUSB8"));
        EXPECT_EQ(entry(map, 11).device, tree.device("ttyUSB9"));
    }
    tree.unplug(unlinked("ttyUSB8", 9));
    EXPECT_EQ(entry(ComPortMap::read(), 11).device, tree.device("ttyUSB9"));
}

TEST_F(ComPortMapTest, SwappedBetweenSocketsAdaptersWithSerialNumbersKeepTheirNumbersAndTwinsTakeTheSockets) {
    auto other = inSocket(ftdi, "ttyUSB1", 3);
    other.serial = "B2";
    other.byId = "usb-FTDI_FT232R_USB_UART_B2-if00-port0";
    // Its second port, on the same interface.
    auto secondPort = [](DeviceTree::Adapter port, const std::string& tty) {
        port.tty = tty;
        port.byId.back() = '1';
        port.byPath.back() = '1';
        return port;
    };
    const std::vector<DeviceTree::Adapter> before{ftdi, other, inSocket(twinA, "ttyUSB2", 4),
                                                  inSocket(twinA, "ttyUSB3", 5),
                                                  secondPort(other, "ttyUSB4")};
    for (const auto& adapter : before)
        tree.plug(adapter);
    EXPECT_EQ(listed(), (std::vector<std::string>{at(1, "ttyUSB0"), at(2, "ttyUSB1"), at(3, "ttyUSB2"),
                                                  at(4, "ttyUSB3"), at(5, "ttyUSB4")}));
    for (const auto& adapter : before)
        tree.unplug(adapter);
    tree.plug(inSocket(other, "ttyUSB0", 2));
    tree.plug(secondPort(inSocket(other, "ttyUSB0", 2), "ttyUSB4"));
    tree.plug(inSocket(ftdi, "ttyUSB1", 3));
    tree.plug(inSocket(twinA, "ttyUSB2", 5));
    tree.plug(inSocket(twinA, "ttyUSB3", 4));
    EXPECT_EQ(listed(), (std::vector<std::string>{at(1, "ttyUSB1"), at(2, "ttyUSB0"), at(3, "ttyUSB3"),
                                                  at(4, "ttyUSB2"), at(5, "ttyUSB4")}));
}

TEST_F(ComPortMapTest, NumbersThatEarlierVersionsRememberedStayWithTheirAdapters) {
    // As the map remembered such an adapter while no twin was here.
    Registry::SetValue(HKEY_CURRENT_USER, rememberedKey, "", "1");
    Registry::SetValue(HKEY_CURRENT_USER, rememberedKey, "serial/by-id/" + twinA.byId, "3,1");
    tree.plug(twinA);
    EXPECT_EQ(listed(), (std::vector<std::string>{at(3, "ttyUSB0")}));
    tree.plug(twinB);
    EXPECT_EQ(listed(), (std::vector<std::string>{at(1, "ttyUSB1"), at(3, "ttyUSB0")}));
    tree.unplug(twinA);
    tree.unplug(twinB);
    EXPECT_EQ(listed(), (std::vector<std::string>{at(1, "serial/by-path/" + twinB.byPath) + " away",
                                                  at(3, "serial/by-path/" + twinA.byPath) + " away"}));

    // One that has a number under its socket keeps it, and the by-id name is forgotten.
    Registry::SetValue(HKEY_CURRENT_USER, rememberedKey, "serial/by-id/" + twinA.byId, "5,2");
    tree.plug(twinA);
    EXPECT_EQ(listed(), (std::vector<std::string>{at(3, "ttyUSB0"),
                                                  at(1, "serial/by-path/" + twinB.byPath) + " away"}));
    tree.unplug(twinA);
    EXPECT_EQ(listed(), (std::vector<std::string>{at(1, "serial/by-path/" + twinB.byPath) + " away",
                                                  at(3, "serial/by-path/" + twinA.byPath) + " away"}));

    // Two seen first together: the number goes to the one the name leads to.
    Registry::SetValue(HKEY_CURRENT_USER, rememberedKey, "serial/by-id/" + twinA.byId, "7,3");
    tree.plug(inSocket(twinA, "ttyUSB0", 4));
    tree.plug(inSocket(twinA, "ttyUSB1", 5));
    EXPECT_EQ(listed(), (std::vector<std::string>{at(2, "ttyUSB0"), at(7, "ttyUSB1"),
                                                  at(1, "serial/by-path/" + twinB.byPath) + " away",
                                                  at(3, "serial/by-path/" + twinA.byPath) + " away"}));
    tree.unplug(inSocket(twinA, "ttyUSB0", 4));
    tree.unplug(inSocket(twinA, "ttyUSB1", 5));

    // Clones: the one the by-id name led to was remembered under the name,
    // the other under its socket.
    auto earlier = [](const std::vector<std::pair<std::string, std::string>>& values) {
        for (const std::string& name : Registry::ValueNames(HKEY_CURRENT_USER, rememberedKey))
            Registry::DeleteValue(HKEY_CURRENT_USER, rememberedKey, name);
        Registry::SetValue(HKEY_CURRENT_USER, rememberedKey, "", "4");
        for (const auto& [name, value] : values)
            Registry::SetValue(HKEY_CURRENT_USER, rememberedKey, "serial/" + name, value);
    };
    const auto cloneB = inSocket(ftdi, "ttyUSB1", 3);
    // And a twin, by its socket, where an adapter with another serial number,
    // remembered too, is now: each keeps its own.
    auto other = inSocket(ftdi, "ttyUSB2", 6);
    other.serial = "B2";
    other.byId = "usb-FTDI_FT232R_USB_UART_B2-if00-port0";
    earlier({{"by-id/" + ftdi.byId, "1,4"},
             {"by-path/" + cloneB.byPath, "2,4"},
             {"by-path/" + other.byPath, "3,4"},
             {"by-id/" + other.byId, "5,4"}});
    tree.plug(cloneB);
    tree.plug(ftdi);
    tree.plug(other);
    EXPECT_EQ(listed(),
              (std::vector<std::string>{at(1, "ttyUSB0"), at(2, "ttyUSB1"), at(5, "ttyUSB2"), "COM3  away"}));
    for (const auto& adapter : {ftdi, cloneB, other})
        tree.unplug(adapter);
    // The name led to the other.
    earlier({{"by-path/" + ftdi.byPath, "1,4"}, {"by-id/" + ftdi.byId, "2,4"}});
    tree.plug(ftdi);
    tree.plug(cloneB);
    EXPECT_EQ(listed(), (std::vector<std::string>{at(1, "ttyUSB0"), at(2, "ttyUSB1")}));
}

TEST_F(ComPortMapTest, WhenAllNumbersAreTakenTheAdapterAwayLongestGivesItsNumberUp) {
    for (int n = 0; n < 13; ++n)
        tree.uart(n, 4);
    auto adapter = [](int n) {
        const std::string number = std::to_string(n);
        return DeviceTree::Adapter{"ttyUSB" + number,
                                   "1-" + number,
                                   "",
                                   "S" + number,
                                   "usb-FTDI_FT232R_USB_UART_S" + number + "-if00-port0",
                                   "pci-0000:00:14.0-usb-0:" + number + ":1.0-port0"};
    };
    // The one that leaves first is named after the other, so that no order of names decides.
    const auto late = adapter(1), early = adapter(2), fresh = adapter(3);
    tree.plug(late);
    tree.plug(early);
    ComPortMap full = ComPortMap::read();
    EXPECT_EQ(entry(full, 14).device, tree.device("ttyUSB1"));
    EXPECT_EQ(entry(full, 15).device, tree.device("ttyUSB2"));
    tree.unplug(early);
    ComPortMap::read();
    tree.unplug(late);
    ComPortMap::read();

    tree.plug(fresh);
    ComPortMap map = ComPortMap::read();
    EXPECT_EQ(entry(map, 15).device, tree.device("ttyUSB3"));
    EXPECT_FALSE(entry(map, 14).present);
    EXPECT_TRUE(map.unnumbered().empty());
    // The later one kept its number.
    tree.plug(late);
    EXPECT_EQ(entry(ComPortMap::read(), 14).device, tree.device("ttyUSB1"));
    // Every number is held by a device that is here: the early one has none.
    tree.plug(early);
    ComPortMap crowded = ComPortMap::read();
    EXPECT_EQ(crowded.entries().size(), 15u);
    EXPECT_EQ(entry(crowded, 14).device, tree.device("ttyUSB1"));
    EXPECT_EQ(entry(crowded, 15).device, tree.device("ttyUSB3"));
    ASSERT_EQ(crowded.unnumbered().size(), 1u);
    EXPECT_EQ(crowded.unnumbered()[0].device, tree.device("ttyUSB2"));
    EXPECT_EQ(crowded.unnumbered()[0].number, 0);
    EXPECT_EQ(unnumberedAdapters().size(), 1u);
    TempFolder ports;
    Seams::TestOverride comDir{{{"KESTRUP_COM_DIR", ports.path().string()}}};
    EXPECT_TRUE(unnumberedAdapters().empty());
}

} // namespace
} // namespace Platform::Serial
