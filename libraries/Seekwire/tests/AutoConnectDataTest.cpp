// The facade's document (history, subnets, community) and the applying of a
// setup to the caller's connection.
#include <gtest/gtest.h>

#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ErrorNumber.h"
#include "PtyPeer.h"
#include "Seekwire/AutoConnect.h"
#include "Seekwire/NetConnectionSetup.h"
#include "Seekwire/SerialConnectionSetup.h"
#include "TempFolder.h"
#include "Tethra/NetPort.h"
#include "Tethra/SerPort.h"
#include "seams/Seams.h"

namespace Seekwire {
namespace {

using Automation::Ref;

// Builds a serial setup on the given COM number and baud rate with fixed line settings (parity 1,
// 7 data bits, 1 stop bit, handshake 2). The tests below expect these as "N,7,1,2" in the connect
// string, so parity 1 is written as N.
Ref<SerialConnectionSetup> serial(int32_t port, int32_t baud) {
    auto s = Automation::New<SerialConnectionSetup>();
    s->setCommPort(port);
    s->setBaudrate(baud);
    s->setParity(1);
    s->setDatabits(7);
    s->setStopbits(1);
    s->setHandshake(2);
    return s;
}

// Builds a network setup for the given address and port with status "3". MakeConnection turns the
// address and port into the "LAN:address:port" connect string checked below.
Ref<NetConnectionSetup> net(const std::string& address, const std::string& port) {
    auto n = Automation::New<NetConnectionSetup>();
    n->setIPAddress(address);
    n->setIPPort(port);
    n->setSysStatus("3");
    return n;
}

// A fresh facade with no connection still writes a full document: an empty History block and a
// SubNets block that holds only the community "caddis". Every element sits on its own CRLF-ended
// line.
TEST(AutoConnectData, ANewFacadeWritesAnEmptyHistoryAndTheDefaultCommunity) {
    auto facade = Automation::New<AutoConnect>();
    EXPECT_EQ(facade->ObjectData(),
              "<AutoConnect Visible=\"False\">\r\n<History>\r\n</History>\r\n<SubNets>\r\n"
              "<Community>\r\n\"caddis\"\r\n</Community>\r\n</SubNets>\r\n</AutoConnect>");
}

TEST(AutoConnectData, HistorySubnetsAndCommunityAreWrittenByteForByteAndReadBackEqual) {
    auto facade = Automation::New<AutoConnect>();
    facade->setConnection(Automation::New<Tethra::Connection>());
    auto a = serial(2, 9600);
    auto b = net("127.0.0.21", "9100");
    facade->History()->AddObject(a);
    facade->History()->AddObject(b);
    // The quote inside the community is written as {\34} in the expected text, and reading the
    // text back restores the plain quote.
    facade->setCommunity("ca\"ddis");
    facade->AddSubnet("127.0.1.0");
    facade->AddSubnet("127.0.2.255");
    const std::string text = facade->ObjectData();
    // Each history entry adds exactly its own ObjectData, in the order it was added, so the
    // expected text is built from a and b rather than spelled out.
    EXPECT_EQ(text,
              "<AutoConnect Visible=\"False\">\r\n<History>\r\n" + a->ObjectData() + b->ObjectData() +
                  "</History>\r\n<SubNets>\r\n<Community>\r\n\"ca{\\34}ddis\"\r\n</Community>\r\n"
                  "<SubNet>\r\n\"127.0.1.0\"\r\n</SubNet>\r\n<SubNet>\r\n\"127.0.2.255\"\r\n</SubNet>\r\n"
                  "</SubNets>\r\n</AutoConnect>");

    auto copy = Automation::New<AutoConnect>();
    // This subnet must not survive the read. Comparing the rewritten text with the original shows
    // that reading replaces the lists, since any extra SubNet would change the text.
    copy->AddSubnet("127.9.9.9");
    copy->setObjectData(text);
    EXPECT_EQ(copy->ObjectData(), text);
    EXPECT_EQ(copy->Community(), "ca\"ddis");
    ASSERT_EQ(copy->History()->Count(), 2);
    // Item counts from 1: entry 1 is the serial setup and entry 2 the network one.
    EXPECT_EQ(copy->History()->Item(Automation::Variant(1))->ConnectionType(), "SerialConnectionSetup");
    EXPECT_EQ(copy->History()->Item(Automation::Variant(2))->ObjectData(), b->ObjectData());
}

TEST(AutoConnectData, AGarbledTextKeepsWhatWasReadBeforeAndRaisesNothing) {
    auto facade = Automation::New<AutoConnect>();
    facade->History()->AddObject(serial(2, 9600));
    facade->AddSubnet("127.0.1.0");
    const std::string good = facade->ObjectData();
    // A second history entry without its Type ends the reading there.
    std::string garbled = good;
    // Inserting an empty Connection element just before the closing History tag makes a second
    // entry that has no Type.
    garbled.insert(garbled.find("</History>"), "<Connection>\r\n</Connection>\r\n");

    auto copy = Automation::New<AutoConnect>();
    copy->History()->AddObject(serial(5, 2400));
    copy->AddSubnet("127.9.9.9");
    copy->setCommunity("kept");
    copy->setObjectData(garbled);
    ASSERT_EQ(copy->History()->Count(), 1);
    EXPECT_EQ(copy->History()->Item(Automation::Variant(1)).as<SerialConnectionSetup>()->CommPort(), 2);
    EXPECT_EQ(copy->Subnets().Count(), 0);
    EXPECT_EQ(copy->Community(), "kept");
    // Text that is no document at all also raises nothing, and it leaves the history empty.
    copy->setObjectData("no document at all <");
    EXPECT_EQ(copy->History()->Count(), 0);
}

// Links two pseudo-terminals into the seam's folder as COM1 and COM3, so setups on those numbers
// open real lines. Each port change of the connection appends the SerPort's COM number to ports,
// which shows the order in which the facade reconfigures the line.
class MakeConnectionTest : public testing::Test {
protected:
    void SetUp() override {
        for (int n : {1, 3})
            std::filesystem::create_symlink((n == 1 ? com1 : com3).slaveName(),
                                            folder / ("COM" + std::to_string(n)));
        facade->setConnection(connection);
        events = connection->AfterConnectionChanged.connect([this](Ref<Tethra::Connection> c) {
            // Only serial port objects are recorded; a network port object adds nothing to ports.
            if (auto port = c->PortObject().as<Tethra::SerPort>())
                ports.push_back(port->CommPort());
        });
    }

    TempFolder folder;
    // Points the COM folder seam at the temp folder for the fixture's lifetime; it is declared
    // after folder so the path already exists.
    Platform::Seams::TestOverride seams{{"KESTRUP_COM_DIR", folder.path()}};
    Platform::Serial::Testing::Pty com1, com3;
    Ref<Tethra::Connection> connection = Automation::New<Tethra::Connection>();
    Ref<AutoConnect> facade = Automation::New<AutoConnect>();
    Automation::EventConnection events;
    std::vector<int32_t> ports;
};

TEST_F(MakeConnectionTest, ASerialSetupIsWrittenIntoTheClosedPortWithADetourWhenTheNumberIsTheSame) {
    connection->setPortType(1);
    connection->setPortOpen(true);
    ASSERT_TRUE(connection->PortOpen());
    ports.clear();
    // The connection is already open on COM1, yet applying a COM1 setup still changes the port:
    // first to 3, then back to 1 (ports {3,1}). The port ends closed.
    facade->MakeConnection(serial(1, 9600));
    EXPECT_FALSE(connection->PortOpen());
    EXPECT_EQ(connection->ConnectString(), "SER:COM1:9600,N,7,1,2");
    EXPECT_EQ(ports, (std::vector<int32_t>{3, 1}));

    ports.clear();
    // Moving from COM1 to COM3 is a single change. Applying COM3 a second time detours through 1,
    // giving {1,3}.
    facade->MakeConnection(serial(3, 19200));
    EXPECT_EQ(ports, (std::vector<int32_t>{3}));
    ports.clear();
    facade->MakeConnection(serial(3, 19200));
    EXPECT_EQ(ports, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(connection->ConnectString(), "SER:COM3:19200,N,7,1,2");

    // Equal setups (COM number and the five line settings) do not grow the history.
    auto other = serial(3, 19200);
    // This setup differs only in StdIO, which is not part of the equality, so the history stays at
    // 2. The different baud rate on the next call adds a third entry.
    other->setStdIO(2);
    facade->MakeConnection(other);
    EXPECT_EQ(facade->History()->Count(), 2);
    facade->MakeConnection(serial(3, 2400));
    EXPECT_EQ(facade->History()->Count(), 3);
}

TEST_F(MakeConnectionTest, ANetworkSetupSetsHostAndPortAndABusyConnectionIsLeftAlone) {
    facade->MakeConnection(net("127.0.0.21", "9100"));
    EXPECT_EQ(connection->PortType(), 2);
    EXPECT_EQ(connection->ConnectString(), "LAN:127.0.0.21:9100");
    // Repeating the same address and port adds nothing, while a different port does, so the
    // history holds 2.
    facade->MakeConnection(net("127.0.0.21", "9100"));
    facade->MakeConnection(net("127.0.0.21", "9101"));
    EXPECT_EQ(facade->History()->Count(), 2);
    // A null setup is ignored without raising and adds no entry.
    facade->MakeConnection(nullptr);
    EXPECT_EQ(facade->History()->Count(), 2);

    // While the connection pumps it is busy: nothing changes.
    QObject timers;
    // The single-shot fires only once events are pumped, inside connection->Wait. MakeConnection
    // therefore runs while the connection is busy, and it leaves the port type at 2 and the
    // history unchanged.
    QTimer::singleShot(0, &timers, [&] { facade->MakeConnection(serial(3, 9600)); });
    connection->Wait(100, true);
    EXPECT_EQ(connection->PortType(), 2);
    EXPECT_EQ(facade->History()->Count(), 2);
}

// Both serial scans need a connection: without one they raise ObjectNotSet and leave the facade
// not running.
TEST(AutoConnect, SerialScansWithoutAConnectionRaise91) {
    auto facade = Automation::New<AutoConnect>();
    EXPECT_EQ(errorNumberOf([&] { facade->ScanSerialConnection(1, {}); }),
              Automation::RuntimeError::ObjectNotSet);
    EXPECT_EQ(errorNumberOf([&] { facade->ScanSerialConnections(); }),
              Automation::RuntimeError::ObjectNotSet);
    EXPECT_FALSE(facade->IsRunning());
}

} // namespace
} // namespace Seekwire
