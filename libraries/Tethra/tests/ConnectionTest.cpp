/*
 * Tests for Connection. They cover a new connection with no port, the ObjectData text it writes
 * and reads back for each port type, and the events and veto of a PortType change. They also cover
 * the class debug counter, Wait and Busy, Tag, and a send refused on a closed port. Each golden
 * text is a whole document: a PortType element naming the current class and its number, then one
 * Port entry for each class whose settings have been stored.
 */
#include <QTimer>
#include <gtest/gtest.h>

#include "Tethra/Connection.h"
#include "Tethra/Enums.h"
#include "Tethra/Global.h"
#include "Tethra/NetPort.h"
#include "Tethra/SerPort.h"
#include "Tethra/modClassIDGenerator.h"
#include "TethraTest.h"
#include "messages/RunStop.h"

using Automation::Ref;
using Tethra::Connection;
using Tethra::NetPort;
using Tethra::SerPort;
using TethraTest::blocksWithoutSpinning;
using TethraTest::EventLog;
using TethraTest::isLibraryError;

namespace {

// The text of a connection with port type 0: the PortType element names Nothing, and no Port entry
// follows.
const std::string NoPortGolden = "<Connection Visible=\"False\">\n"
                                 "\t<PortType No0=\"Nothing\">\n"
                                 "\t0\n"
                                 "\t</PortType>\n"
                                 "</Connection>\n";

// The stored entry of a network port: the type name is quoted, and each setting is a tag with its
// value on the next line at the same depth, the values quoted as strings.
const std::string NetEntry = "\t<Port>\n"
                             "\t\t<Type>\n"
                             "\t\t\"NetPort\"\n"
                             "\t\t</Type>\n"
                             "\t\t<Settings>\n"
                             "\t\t\t<RemoteHost>\n"
                             "\t\t\t\"192.0.2.10\"\n"
                             "\t\t\t</RemoteHost>\n"
                             "\t\t\t<RemotePort>\n"
                             "\t\t\t\"9090\"\n"
                             "\t\t\t</RemotePort>\n"
                             "\t\t</Settings>\n"
                             "\t</Port>\n";

// The stored entry of the serial port that configureSerial makes; numeric settings are written
// without quotes, unlike the network port's strings.
const std::string SerEntry = "\t<Port>\n"
                             "\t\t<Type>\n"
                             "\t\t\"SerPort\"\n"
                             "\t\t</Type>\n"
                             "\t\t<Settings>\n"
                             "\t\t\t<CommPort>\n"
                             "\t\t\t3\n"
                             "\t\t\t</CommPort>\n"
                             "\t\t\t<Baudrate>\n"
                             "\t\t\t9600\n"
                             "\t\t\t</Baudrate>\n"
                             "\t\t\t<Parity>\n"
                             "\t\t\t2\n"
                             "\t\t\t</Parity>\n"
                             "\t\t\t<Databits>\n"
                             "\t\t\t7\n"
                             "\t\t\t</Databits>\n"
                             "\t\t\t<Stopbits>\n"
                             "\t\t\t2\n"
                             "\t\t\t</Stopbits>\n"
                             "\t\t\t<Handshake>\n"
                             "\t\t\t1\n"
                             "\t\t\t</Handshake>\n"
                             "\t\t</Settings>\n"
                             "\t</Port>\n";

// Builds the whole connection text for a type number and class name, with the given Port entries
// after the PortType element; golden(2, "NetPort", NetEntry) is the text that network() below
// writes.
std::string golden(int type, const std::string& className, const std::string& entries) {
    return "<Connection Visible=\"False\">\n\t<PortType No" + std::to_string(type) + "=\"" + className +
           "\">\n\t" + std::to_string(type) + "\n\t</PortType>\n" + entries + "</Connection>\n";
}

// The printed form of a network connection's settings: value lines one tab
// deeper than their tags.
const std::string PrintedNet = "<Connection Visible=\"False\">\n"
                               "\t<PortType No2=\"NetPort\">\n\t\t2\n\t</PortType>\n"
                               "\t<Port>\n\t\t<Type>\n\t\t\t\"NetPort\"\n\t\t</Type>\n"
                               "\t\t<Settings>\n"
                               "\t\t\t<RemoteHost>\n\t\t\t\t\"192.0.2.10\"\n\t\t\t</RemoteHost>\n"
                               "\t\t\t<RemotePort>\n\t\t\t\t\"9090\"\n\t\t\t</RemotePort>\n"
                               "\t\t</Settings>\n\t</Port>\n"
                               "</Connection>\n";

// A connection switched to port type 2, whose port object is then a NetPort; the host is set after
// the switch, so each test starts from one known host.
Ref<Connection> network(const std::string& host = "192.0.2.10") {
    auto connection = Automation::New<Connection>();
    connection->setPortType(2);
    connection->PortObject().as<NetPort>()->setRemoteHost(host);
    return connection;
}

// Gives every serial line setting a value other than its default, so the stored entry and the
// connect string show each one: "SER:COM3:9600,E,7,2,1".
void configureSerial(SerPort& port) {
    port.setCommPort(3);
    port.setBaudrate(9600);
    port.setParity(Tethra::Parity_Even);
    port.setDatabits(7);
    port.setStopbits(2);
    port.setHandshake(Tethra::HandShake_Software);
}

} // namespace

// Without a port, the read-only state answers with defaults, and calls that need a port raise 91
// with the connection's own source.
TEST(Connection, ANewConnectionHasNoPortAndFailsWhereItNeedsOne) {
    auto connection = Automation::New<Connection>();
    EXPECT_EQ(connection->PortType(), 0);
    EXPECT_FALSE(connection->PortOpen());
    EXPECT_FALSE(connection->Busy());
    EXPECT_EQ(connection->Receive(), "");
    EXPECT_TRUE(connection->Tag().isEmpty());
    EXPECT_EQ(connection->ObjectData(), NoPortGolden);
    EXPECT_TRUE(isError(raisedError([&] { connection->ConnectString(); }), 91,
                        "Connection:ConnectString Property Get",
                        "Object variable or With block variable not set"));
    EXPECT_EQ(errorNumberOf([&] { connection->Properties(); }), 91);
    EXPECT_EQ(errorNumberOf([&] { connection->ProcessEvents(); }), 91);
    // Send also fails without a port; only its source is checked here.
    EXPECT_EQ(raisedError([&] { connection->Send("x"); }).Source(), "Connection:Send Method");
}

TEST(Connection, ObjectDataIsTheGoldenTextOfEachPortTypeAndReadsBack) {
    auto net = network();
    EXPECT_EQ(net->ObjectData(), golden(2, "NetPort", NetEntry));
    EXPECT_EQ(net->ConnectString(), "LAN:192.0.2.10:9090");

    // 2 -> 1 -> 2: one entry per class, the serial one first.
    net->setPortType(1);
    configureSerial(*net->PortObject().as<SerPort>());
    // With type 1 current, its entry follows the network entry kept from before: the current
    // type's entry is written last.
    EXPECT_EQ(net->ObjectData(), golden(1, "SerPort", NetEntry + SerEntry));
    EXPECT_EQ(net->ConnectString(), "SER:COM3:9600,E,7,2,1");
    net->setPortType(2);
    // Back on type 2 the order turns, so an entry moves to the end when its type becomes current,
    // and no class is written twice.
    const std::string both = golden(2, "NetPort", SerEntry + NetEntry);
    EXPECT_EQ(net->ObjectData(), both);

    // A new connection given the text switches to its type and restores both.
    auto copy = Automation::New<Connection>();
    // Setting the text switches to the type it names and stores the other entry, so the copy
    // writes the same text.
    copy->setObjectData(both);
    EXPECT_EQ(copy->PortType(), 2);
    EXPECT_EQ(copy->ObjectData(), both);
    // Switching the copy to type 1 applies the serial entry it read from the text.
    copy->setPortType(1);
    EXPECT_EQ(copy->ConnectString(), "SER:COM3:9600,E,7,2,1");

    // The printed form, values one level deeper, reads to the same tree.
    auto printed = Automation::New<Connection>();
    // Read back, the printed form is written again in the form of the golden text.
    printed->setObjectData(PrintedNet);
    EXPECT_EQ(printed->ObjectData(), golden(2, "NetPort", NetEntry));

    // A Connection element nested in another document is taken out.
    auto nested = Automation::New<Connection>();
    nested->setObjectData("<Saved>\n" + PrintedNet + "</Saved>\n");
    EXPECT_EQ(nested->ObjectData(), golden(2, "NetPort", NetEntry));
}

TEST(Connection, AnEntryForTheCurrentTypeIsNotAppliedButReplacedAtTheNextGet) {
    auto connection = network("127.0.0.5");
    connection->setObjectData(PrintedNet);
    // The text names type 2, which the connection already has, so its host is not applied, and the
    // next ObjectData writes the port's current host instead.
    EXPECT_EQ(connection->PortObject().as<NetPort>()->RemoteHost(), "127.0.0.5");
    EXPECT_NE(connection->ObjectData().find("\"127.0.0.5\""), std::string::npos);
}

TEST(Connection, ATextWithoutConnectionElementIsRefusedAndTheSettingsStay) {
    auto connection = network();
    const std::string before = connection->ObjectData();
    // A text with no Connection element raises 101; the text and type stay as they were, and the
    // connection still switches type afterwards.
    auto error = raisedError([&] { connection->setObjectData("<Other>\n</Other>\n"); });
    EXPECT_EQ(error.Number(), 101);
    EXPECT_EQ(error.Source(), "Connection:ObjectData Property Let");
    EXPECT_EQ(connection->ObjectData(), before);
    connection->setPortType(1);
    EXPECT_EQ(connection->PortType(), 1);
}

TEST(Connection, PortTypeLetRaisesItsEventsAndHonoursTheVeto) {
    auto connection = Automation::New<Connection>();
    EventLog log(*connection);
    // The first switch, from type 0, raises only After, with no Before.
    connection->setPortType(2);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"After"}));
    // Setting the type the connection already has raises nothing.
    connection->setPortType(2);
    EXPECT_TRUE(log.take().empty());
    // A change to the port's own settings is heard as After as well.
    connection->PortObject().as<NetPort>()->setRemoteHost("192.0.2.10");
    EXPECT_EQ(log.take(), (std::vector<std::string>{"After"}));

    // A type without port class: the events, and the port stays.
    Ref<Automation::Object> port = connection->PortObject();
    // Type 3 has no port class: Before and After are still raised, but the NetPort object stays in
    // place.
    connection->setPortType(3);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"Before", "After"}));
    EXPECT_TRUE(connection->PortObject() == port);

    // Settings applied during a switch raise nothing of their own.
    connection->setPortType(1);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"Before", "After"}));
    connection->setPortType(2);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"Before", "After"}));
    // The host set earlier survives the trip 2 -> 1 -> 2 through the stored entry.
    EXPECT_EQ(connection->PortObject().as<NetPort>()->RemoteHost(), "192.0.2.10");

    // This log vetoes the change: only Before is heard, and the type stays 2.
    EventLog vetoing(*connection, true);
    connection->setPortType(1);
    EXPECT_EQ(vetoing.take(), (std::vector<std::string>{"Before"}));
    EXPECT_EQ(connection->PortType(), 2);
}

TEST(Connection, PortTypeNineIsRefusedBeforeAnythingChanges) {
    auto connection = network();
    EventLog log(*connection);
    Ref<Automation::Object> port = connection->PortObject();
    // An out-of-range type raises 13 before any event or change, so the port object and the type
    // stay as they were.
    auto error = raisedError([&] { connection->setPortType(9); });
    EXPECT_EQ(error.Number(), 13);
    EXPECT_EQ(error.Source(), "Connection:PortType Property Let");
    EXPECT_TRUE(log.take().empty());
    EXPECT_TRUE(connection->PortObject() == port);
    EXPECT_EQ(connection->PortType(), 2);
}

TEST(Connection, TeardownStoresTheSettingsAndDropsThePort) {
    // CreateNetConnectionObj gives a type 2 connection with its host and port; the teardown leaves
    // type 0 and no port object, while the text keeps the network entry.
    auto connection = Tethra::Global::CreateNetConnectionObj("192.0.2.10", 9090);
    Tethra::Global::TeardownConnectionObj(connection);
    EXPECT_EQ(connection->PortType(), 0);
    EXPECT_TRUE(connection->PortObject().isNothing());
    EXPECT_EQ(connection->ObjectData(), golden(0, "Nothing", NetEntry));
}

TEST(Connection, ClassDebugIdCountsConnectionsOnlyAndNeverGivesNumbersBack) {
    // Each new Connection takes the next debug ID as a Long. Another name starts its own count at
    // 1, and the same name in other case gives 2, so names are matched without regard to case.
    // Neither call moves the Connection count.
    int32_t first = Automation::New<Connection>()->ClassDebugID().toLong();
    auto second = Automation::New<Connection>();
    EXPECT_EQ(second->ClassDebugID().varType(), Automation::VarType::Long);
    EXPECT_EQ(second->ClassDebugID().toLong(), first + 1);
    EXPECT_EQ(Tethra::modClassIDGenerator::NextInstanceID("SomethingElse"), 1);
    EXPECT_EQ(Tethra::modClassIDGenerator::NextInstanceID("somethingelse"), 2);
    EXPECT_EQ(Automation::New<Connection>()->ClassDebugID().toLong(), first + 2);
}

TEST(Connection, WaitLastsAtLeastItsTimeAndIsBusyOnlyWhilePumping) {
    auto connection = network();
    auto start = std::chrono::steady_clock::now();
    connection->Wait(0);
    connection->Wait(30);
    // Even Wait(0) takes time: the two waits together last at least 31 ms, one more than the 30
    // asked for.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(31));

    bool busyInside = false;
    int32_t refused = 0;
    QObject timers;
    // Runs inside the pumping wait below: Busy is true there, and a send is refused with 121.
    QTimer::singleShot(5, &timers, [&] {
        busyInside = connection->Busy();
        refused = errorNumberOf([&] { connection->Send("x"); });
    });
    // The second argument makes the wait pump events, so the timer above fires inside it.
    connection->Wait(60, true);
    EXPECT_TRUE(busyInside);
    EXPECT_EQ(refused, 121);
    EXPECT_FALSE(connection->Busy());
    // A negative time returns without raising.
    connection->Wait(-1, true);

    // The run's stop ends a wait at once: what comes after it hears the stop.
    QTimer::singleShot(20, &timers, [] { Platform::RunStop::Request(); });
    start = std::chrono::steady_clock::now();
    connection->Wait(5000, true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
    // Cleared at once, so the waits below are not cut short by the stop.
    Platform::RunStop::Clear();

    // Both kinds of wait block instead of spinning.
    EXPECT_TRUE(blocksWithoutSpinning([&] { connection->Wait(300, true); }, 300));
    EXPECT_TRUE(blocksWithoutSpinning([&] { connection->Wait(100, false); }, 100));
}

TEST(Connection, TagKeepsValuesAndObjects) {
    auto connection = Automation::New<Connection>();
    // Tag holds a plain Long or an object reference, and the object reads back as the same
    // instance.
    connection->setTag(Automation::Variant(int32_t(7)));
    EXPECT_EQ(connection->Tag().toLong(), 7);
    auto other = Automation::New<Connection>();
    connection->setTag(Automation::Variant(other));
    EXPECT_TRUE(connection->Tag().toObject() == other);
}

TEST(Connection, SendOnAClosedPortIsRefusedWithTheLibraryText) {
    auto connection = network();
    // On a closed port both the connection and the port refuse a send with 102, each naming its
    // own source.
    EXPECT_TRUE(isLibraryError(raisedError([&] { connection->Send("x"); }), 102, "Connection:Send Method"));
    EXPECT_TRUE(isLibraryError(raisedError([&] { connection->PortObject().as<NetPort>()->Send("x"); }), 102,
                               "NetPort:Send method"));
}
