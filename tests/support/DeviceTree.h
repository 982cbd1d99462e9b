#pragma once
// A made-up device tree for the COM port map: the parts of /sys and /dev
// that it reads, laid out as Linux and udev lay them out, in a temporary
// folder that stands for the root.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace Platform::Serial::Testing {

class DeviceTree {
public:
    struct Adapter {
        std::string tty;     // ttyUSB0 or ttyACM0
        std::string usbPath; // the USB device's folder name, "1-2"
        std::string product; // its product text; none when empty
        std::string serial;  // none when empty
        std::string byId;    // its /dev/serial/by-id link; none when empty
        std::string byPath;  // its /dev/serial/by-path link; none when empty
        std::string vendor = "0403";
        std::string model = "6001";
        std::string interface = "1.0"; // the USB interface the tty belongs to
    };

    const std::filesystem::path& root() const { return root_.path(); }
    std::string device(const std::string& name) const { return (root() / "dev" / name).string(); }

    // ttySn; type 0 is a name without a UART behind it.
    void uart(int n, int type) {
        const std::string tty = "ttyS" + std::to_string(n);
        write(root() / "sys/class/tty" / tty / "type", std::to_string(type) + "\n");
        write(root() / "dev" / tty, "");
    }

    void plug(const Adapter& adapter) {
        const auto usb = root() / "sys/devices/pci0000:00/0000:00:14.0/usb1" / adapter.usbPath;
        write(usb / "idVendor", adapter.vendor + "\n");
        write(usb / "idProduct", adapter.model + "\n");
        if (!adapter.serial.empty())
            write(usb / "serial", adapter.serial + "\n");
        if (!adapter.product.empty())
            write(usb / "product", adapter.product + "\n");
        // ttyACM belongs to the interface, ttyUSB to a port below it.
        auto port = usb / (adapter.usbPath + ":" + adapter.interface);
        if (adapter.tty.starts_with("ttyUSB"))
            port /= adapter.tty;
        std::filesystem::create_directories(port / "tty" / adapter.tty);
        const auto classFolder = root() / "sys/class/tty" / adapter.tty;
        std::filesystem::create_directories(classFolder);
        std::filesystem::create_directory_symlink(std::filesystem::relative(port, classFolder),
                                                  classFolder / "device");
        write(root() / "dev" / adapter.tty, "");
        link("by-id", adapter.byId, adapter.tty);
        link("by-path", adapter.byPath, adapter.tty);
        plugged_.push_back(adapter);
    }

    // The device node becomes a link to a real device, a pseudo-terminal say.
    void attach(const std::string& name, const std::string& target) {
        std::filesystem::remove(root() / "dev" / name);
        std::filesystem::create_symlink(target, root() / "dev" / name);
    }

    // udev links a name that led to the adapter to another that claims it,
    // the one that came last, else removes it.
    void unplug(const Adapter& adapter) {
        std::filesystem::remove_all(root() / "sys/class/tty" / adapter.tty);
        std::filesystem::remove_all(root() / "sys/devices/pci0000:00/0000:00:14.0/usb1" / adapter.usbPath);
        std::filesystem::remove(root() / "dev" / adapter.tty);
        std::erase_if(plugged_, [&](const Adapter& other) { return other.tty == adapter.tty; });
        for (const char* kind : {"by-id", "by-path"})
            for (const auto& entry : std::filesystem::directory_iterator(root() / "dev/serial" / kind))
                if (std::filesystem::read_symlink(entry.path()).filename() == adapter.tty)
                    std::filesystem::remove(entry.path());
        for (const Adapter& other : plugged_) {
            if (other.byId == adapter.byId)
                link("by-id", other.byId, other.tty);
            if (other.byPath == adapter.byPath)
                link("by-path", other.byPath, other.tty);
        }
    }

private:
    static void write(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    void link(const char* kind, const std::string& name, const std::string& tty) {
        const auto folder = root() / "dev/serial" / kind;
        std::filesystem::create_directories(folder);
        if (name.empty())
            return;
        // udev links the name to the adapter that came last.
        std::filesystem::remove(folder / name);
        std::filesystem::create_symlink("../../" + tty, folder / name);
    }

    ::TempFolder root_;
    std::vector<Adapter> plugged_;
};

} // namespace Platform::Serial::Testing
