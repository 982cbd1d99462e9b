#pragma once
// A machine with serial ports of every kind, made up for the COM port map
// (given as the seams while it lives): a built-in UART and a USB adapter on
// pseudo-terminals, a UART name without hardware, an adapter whose device a
// program holds, and one whose device only the group dialout may open (a
// plain file: nobody gets past the permission to learn that it is no
// terminal). Root may open anything, so what an ordinary user meets is seen
// in a child process that has dropped to the user nobody.
#include <filesystem>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include "DeviceTree.h"
#include "PtyPeer.h"
#include "TempFolder.h"
#include "seams/Seams.h"
#include "serial/SerialDevice.h"

namespace Platform::Serial::Testing {

class SerialMachine {
public:
    // COM1 is ttyS0, COM2 the held ttyACM0, COM3 the adapter, COM4 the one of the group dialout.
    SerialMachine() {
        tree.uart(0, 4);
        tree.uart(1, 0);
        tree.attach("ttyS0", uart.slaveName());
        tree.plug({"ttyUSB0", "1-2", "FT232R USB UART", "A50285BI",
                   "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "pci-0000:00:14.0-usb-0:2:1.0-port0"});
        tree.attach("ttyUSB0", adapter.slaveName());
        tree.plug({"ttyACM0", "1-3", "", "", "usb-Vantor_Printer_Link-if00", "pci-0000:00:14.0-usb-0:3:1.0"});
        tree.attach("ttyACM0", held.slaveName());
        tree.plug({"ttyUSB1", "1-4", "", "B1", "usb-FTDI_FT232R_USB_UART_B1-if00-port0",
                   "pci-0000:00:14.0-usb-0:4:1.0-port0"});
        const std::string denied = tree.device("ttyUSB1");
        const struct group* dialout = ::getgrnam("dialout");
        EXPECT_TRUE(dialout && ::chown(denied.c_str(), 0, dialout->gr_gid) == 0 &&
                    ::chmod(denied.c_str(), 0660) == 0);
        EXPECT_EQ(holder.open(tree.device("ttyACM0")), 0);
    }

    // The text the serial page puts under its list for an ordinary user.
    std::string deniedText() const {
        return "You may not open " + tree.device("ttyUSB1") +
               ": add your user to the group dialout (sudo usermod -aG dialout nobody), then log in again.";
    }

    // Runs the program as the user nobody, on this machine, with a folder
    // of its own for temporary files and settings (the one given, which
    // becomes everyone's); its standard output, or a failure when it fails.
    std::string runAsNobody(const QString& program, const QStringList& arguments,
                            QProcessEnvironment environment, const std::filesystem::path& childTemporary) {
        for (const Pty* pty : {&uart, &adapter, &held})
            EXPECT_EQ(::chmod(pty->slaveName().c_str(), 0666), 0);
        std::filesystem::permissions(childTemporary, std::filesystem::perms::all);
        openTheWayTo(childTemporary);
        openTheWayTo(tree.root() / "dev");
        environment.insert("KESTRUP_DEVICE_ROOT", QString::fromStdString(tree.root().string()));
        environment.remove("KESTRUP_COM_DIR");
        environment.insert("TMPDIR", QString::fromStdString(childTemporary.string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(childTemporary.string()));
        // The leak check stops the world with ptrace, which an ordinary user may be refused.
        environment.insert("ASAN_OPTIONS", "detect_leaks=0");
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start("setpriv",
                    QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", program} + arguments);
        EXPECT_TRUE(child.waitForFinished(120000));
        const std::string output = child.readAllStandardOutput().toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output << child.readAllStandardError().toStdString();
        return output;
    }

    DeviceTree tree;
    Pty uart, adapter, held;
    Platform::Serial::SerialDevice holder;
    ::TempFolder settings;
    Platform::Seams::TestOverride seams{{{"KESTRUP_DEVICE_ROOT", tree.root().string()},
                                         {"XDG_CONFIG_HOME", settings.path().string()},
                                         {"KESTRUP_COM_DIR", ""}}};

private:
    // Lets another user reach the path: every folder on the way may be passed.
    static void openTheWayTo(std::filesystem::path path) {
        for (; path.has_relative_path(); path = path.parent_path())
            std::filesystem::permissions(path, std::filesystem::perms::others_exec,
                                         std::filesystem::perm_options::add);
    }
};

} // namespace Platform::Serial::Testing
