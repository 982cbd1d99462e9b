/*
 * Tests the serial port page: which COM ports it lists, how choosing and releasing a port is
 * signalled, how wide its columns are, and the messages it shows for an adapter without a number
 * or a device the user may not open. In the first tests the ports are pseudo-terminals that link()
 * names COMn inside a temporary folder, and KESTRUP_COM_DIR points the page at that folder. The
 * device tests build a SerialMachine or DeviceTree instead. They compare the page's text lines,
 * read by SerialPageLines after a show and a Load.
 */
#include "KestrupExe/ctlSerialPorts.h"

#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include "DeviceTree.h"
#include "PtyPeer.h"
#include "SerialMachine.h"
#include "SerialPageLines.h"
#include "TempFolder.h"
#include "ui/ListView.h"

using Kestrup::ctlSerialPorts;
using Platform::Serial::Testing::Pty;
using Platform::Serial::Testing::SerialMachine;

namespace {

class ctlSerialPortsTest : public testing::Test {
protected:
    // The number in the link's name is the number the page reports: link 3 is listed as COM3: and
    // selected as port 3.
    void link(const Pty& pty, int number) {
        std::filesystem::create_symlink(pty.slaveName(), folder / ("COM" + std::to_string(number)));
    }

    TempFolder folder;
    Platform::Seams::TestOverride seams{{"KESTRUP_COM_DIR", folder.path()}};
    // Four pseudo-terminals stay open for the whole case, and each test links only the ones it
    // needs.
    Pty com1, com3, com15, com16;
};

} // namespace

TEST_F(ctlSerialPortsTest, ListsThePortsAfreshWithTheirDsrLine) {
    ctlSerialPorts page;
    auto* list = page.findChild<Platform::Ui::ListView*>("lstSerialPorts");
    // A Load with no links lists nothing and leaves no port selected.
    page.Load();
    EXPECT_EQ(list->ItemCount(), 0);
    EXPECT_TRUE(page.SelectedSerPort().isNothing());

    link(com1, 1);
    link(com3, 3);
    // The page offers COM1 to COM15.
    link(com15, 15);
    // COM16 is linked too, and it must stay out of the list.
    link(com16, 16);
    page.show();
    // Loading again after a hide and show must rebuild the list, not add to it: three links in
    // range give 3 rows, not 6.
    page.Load();
    page.hide();
    page.show();
    page.Load();
    ASSERT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->ColumnCaption(0), "Port");
    EXPECT_EQ(list->ColumnCaption(1), "DSR status");
    EXPECT_EQ(list->ColumnCaption(2), "Device");
    ASSERT_EQ(list->ItemCount(), 3);
    auto rows = list->Items();
    EXPECT_EQ(list->Text(rows[0]), "COM1:");
    // The row's key is the caption in lower case.
    EXPECT_EQ(list->Key(rows[0]), "com1:");
    // A pseudo-terminal has no modem lines, so no DSR.
    EXPECT_EQ(list->Text(rows[0], 1), "Not active");
    EXPECT_EQ(list->Text(rows[1]), "COM3:");
    EXPECT_EQ(list->Text(rows[2]), "COM15:");
}

TEST_F(ctlSerialPortsTest, APortChosenWithTheKeyboardOrTheMouseIsReportedAndSoIsItsRelease) {
    link(com1, 1);
    link(com3, 3);
    ctlSerialPorts page;
    page.show();
    page.Load();
    auto* list = page.findChild<Platform::Ui::ListView*>("lstSerialPorts");
    // The spies record the port number carried by each selection and each release.
    QSignalSpy selected(&page, &ctlSerialPorts::SerPortSelected);
    QSignalSpy released(&page, &ctlSerialPorts::NoSerPortSelected);
    list->setFocus();
    // The first key lands on the first row.
    QTest::keyClick(list, Qt::Key_Down);
    // Down takes COM1, then End takes the last row, COM3, so two selections are reported in that
    // order: 1, then 3.
    QTest::keyClick(list, Qt::Key_End);
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(selected[0][0].value<int16_t>(), 1);
    EXPECT_EQ(selected[1][0].value<int16_t>(), 3);
    ASSERT_FALSE(page.SelectedSerPort().isNothing());
    EXPECT_EQ(page.SelectedSerPort()->Number(), 3);
    // Ctrl+Space deselects the current row, which emits the release and clears SelectedSerPort.
    QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(released.count(), 1);
    EXPECT_TRUE(page.SelectedSerPort().isNothing());
    // A click at the centre of the first row selects COM1 again, as the third reported selection.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->Items().at(0)).center());
    ASSERT_EQ(selected.count(), 3);
    EXPECT_EQ(selected[2][0].value<int16_t>(), 1);
}

TEST_F(ctlSerialPortsTest, TheColumnsFitTheirHeadersAndTheirCells) {
    link(com1, 1);
    ctlSerialPorts page;
    page.show();
    page.Load();
    auto* list = page.findChild<Platform::Ui::ListView*>("lstSerialPorts");
    for (int column = 0; column < list->columnCount(); ++column) {
        // The width the page gave the column; fitting it to its contents must not make it any
        // wider.
        const int width = list->columnWidth(column);
        // Whatever a column holds, the page gives it at least 990 twips.
        EXPECT_GE(list->ColumnWidthTwips(column), 990) << column;
        // Its header and its cells ask for no more room than they have.
        list->resizeColumnToContents(column);
        EXPECT_LE(list->columnWidth(column), width) << column;
    }
}

namespace {

// The page's lines once it has listed the ports.
std::vector<std::string> shown(ctlSerialPorts& page) {
    // The page is shown, then loaded, and read back as lines of port and device joined by '|'.
    page.show();
    page.Load();
    return SerialPageLines(page);
}

} // namespace

TEST(ctlSerialPortsDevices, EachPortShowsItsDeviceAndAnAdapterItsName) {
    // The machine's device tree decides the rows: ttyS0 is listed as COM1, and the USB adapter as
    // COM3 with its product name in brackets.
    SerialMachine machine;
    ctlSerialPorts page;
    // ttyS1 has no UART, COM2 (ttyACM0) is held by a program, COM4 is no terminal; root may open
    // anything.
    EXPECT_EQ(shown(page),
              (std::vector<std::string>{"COM1:|" + machine.tree.device("ttyS0"),
                                        "COM3:|" + machine.tree.device("ttyUSB0") + " (FT232R USB UART)"}));
}

TEST(ctlSerialPortsDevices, AnAdapterLeftWithoutANumberIsNamedUnderTheList) {
    Platform::Serial::Testing::DeviceTree tree;
    TempFolder settings;
    // The settings store is redirected and KESTRUP_COM_DIR is set empty; the ports then come from
    // the tree under KESTRUP_DEVICE_ROOT.
    Platform::Seams::TestOverride seams{{{"KESTRUP_DEVICE_ROOT", tree.root().string()},
                                         {"XDG_CONFIG_HOME", settings.path().string()},
                                         {"KESTRUP_COM_DIR", ""}}};
    Pty com1;
    // Fifteen UARTs take COM1 to COM15, so no number is left for the adapter plugged in below.
    for (int n = 0; n < 15; ++n)
        tree.uart(n, 4);
    // Of the fifteen, only ttyS0 is attached to a pseudo-terminal, and it is the only port listed.
    tree.attach("ttyS0", com1.slaveName());
    // The third field, "USB Serial", is the name shown in brackets in the message below.
    tree.plug({"ttyUSB0", "1-2", "USB Serial", "", "usb-1a86_USB_Serial-if00-port0",
               "pci-0000:00:14.0-usb-0:2:1.0-port0", "1a86", "7523"});
    ctlSerialPorts page;
    // The adapter's line has no port in front of it: it is the explanation that follows the port
    // rows.
    EXPECT_EQ(shown(page),
              (std::vector<std::string>{
                  "COM1:|" + tree.device("ttyS0"),
                  tree.device("ttyUSB0") +
                      " (USB Serial) has no COM port: COM1 to COM15 are all held by devices that "
                      "are plugged in. Unplug one that you do not need, then come back to this "
                      "page."}));
}

TEST(ctlSerialPortsDevices, AnOrdinaryUserIsToldWhichDeviceHeMayNotOpenAndWhatToDo) {
    SerialMachine machine;
    // COM5, of a group other than dialout, as serial lines are on some systems.
    machine.tree.uart(4, 4);
    // The device added by uart(4, 4); the comment above calls it COM5.
    const std::string uucpDevice = machine.tree.device("ttyS4");
    const struct group* uucp = ::getgrnam("uucp");
    ASSERT_NE(uucp, nullptr);
    // Owner root, group uucp and mode 0660 leave the device open only to root and to members of
    // uucp.
    ASSERT_EQ(::chown(uucpDevice.c_str(), 0, uucp->gr_gid), 0);
    ASSERT_EQ(::chmod(uucpDevice.c_str(), 0660), 0);
    TempFolder childTemporary;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // The page runs in a child program as the user nobody, on the offscreen platform, with a
    // temporary folder of its own; its printed lines come back as the output.
    const std::string output =
        machine.runAsNobody(SERIAL_PAGE_CHILD_PROGRAM, {}, environment, childTemporary.path());
    const std::string expected = "COM1:|" + machine.tree.device("ttyS0") + "\n" + "COM3:|" +
                                 machine.tree.device("ttyUSB0") + " (FT232R USB UART)\n" +
                                 machine.deniedText() + "\nYou may not open " + uucpDevice +
                                 ": add your user to the group uucp (sudo usermod -aG uucp nobody), then log "
                                 "in again.\n";
    // Between the <<< and >>> markers come the two port rows, the machine's denial text, and then
    // advice naming the device, the group and the usermod command.
    EXPECT_EQ(output, "<<<\n" + expected + ">>>\n");
}
