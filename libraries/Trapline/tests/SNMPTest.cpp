// The SNMP control between two instances on loopback: what a request and a
// response carry, the rules of RequestId, the default port, the binding
// slots after good and bad datagrams, the control's errors, and the guard
// that keeps it on loopback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <net/if.h>

#include "ErrorNumber.h"
#include "EveryType.h"
#include "LoopbackSocket.h"
#include "Trapline/BerWriter.h"
#include "Trapline/SNMP.h"
#include "messages/MessagePump.h"
#include "seams/Seams.h"

namespace Trapline {
namespace {

using Platform::Automation::ByteArray;
using Platform::Automation::EventConnection;
using Platform::Automation::New;
using Platform::Automation::Ref;
using Platform::Automation::Variant;

// One raised event as recorded; fields that an event kind does not carry stay zero or empty, so
// Error entries have no source and Trap entries have request id 0.
struct Received {
    std::string kind;
    int32_t requestId = 0;
    std::string community;
    std::string source;
    int32_t sourcePort = 0;
    int16_t errorCode = 0;
    std::string description;
};

// A control that records every event it raises.
class Watched {
public:
    // Connects one recording handler per event. The handlers capture this, so a Watched must stay
    // where it was built, and events grows in the order the control raises them.
    Watched() : control(New<SNMP>()) {
        auto request = [this](const char* kind) {
            return [this, kind](int32_t id, std::string community, std::string source, int32_t port) {
                events.push_back({kind, id, community, source, port, 0, ""});
            };
        };
        connections.push_back(control->GetRequest.connect(request("GetRequest")));
        connections.push_back(control->GetNextRequest.connect(request("GetNextRequest")));
        connections.push_back(control->SetRequest.connect(request("SetRequest")));
        connections.push_back(control->GetResponse.connect(
            [this](int32_t id, std::string community, int16_t, int16_t, std::string source, int32_t port) {
                events.push_back({"GetResponse", id, community, source, port, 0, ""});
            }));
        // A trap carries no request id here, so only community, source and port are kept.
        connections.push_back(
            control->Trap.connect([this](std::string community, std::string, std::string, int16_t, int32_t,
                                         int64_t, std::string source, int32_t port) {
                events.push_back({"Trap", 0, community, source, port, 0, ""});
            }));
        connections.push_back(control->Error.connect([this](int16_t code, std::string description) {
            events.push_back({"Error", 0, "", "", 0, code, description});
        }));
    }

    // True once at least count events are recorded; false if that has not happened within 3000 ms.
    bool waitForEvents(std::size_t count) {
        return Platform::WaitUntil([&] { return events.size() >= count; }, 3000);
    }

    Ref<SNMP> control;
    std::vector<Received> events;
    std::vector<EventConnection> connections;
};

// Each call sends from a new loopback socket, so the control gets raw bytes that no SNMP control
// built.
void sendRaw(const std::string& datagram, int32_t port) {
    Platform::Sockets::Testing::LoopbackSocket().send(datagram, port);
}

class SNMPPair : public ::testing::Test {
protected:
    // Only the agent is made Active, which gives it the LocalPort the manager aims at. The manager
    // sends without being set Active, yet the tests still read the port its datagrams came from.
    void SetUp() override {
        agent_.control->setActive(true);
        manager_.control->setRemoteHost("127.0.0.1");
        manager_.control->setRemotePort(agent_.control->LocalPort());
    }

    // Sets the count before any slot, since ObjId and ObjValue accept only indexes in 1..ObjCount;
    // the pairs fill slots 1, 2, ... in list order.
    void fillBindings(SNMP& control, std::initializer_list<std::pair<const char*, const char*>> bindings) {
        control.setObjCount(static_cast<int16_t>(bindings.size()));
        int16_t i = 1;
        for (const auto& [id, value] : bindings) {
            control.setObjId(i, id);
            control.setObjValue(i++, value);
        }
    }

    Watched agent_;
    Watched manager_;
};

TEST_F(SNMPPair, RequestAndResponse) {
    SNMP& manager = *manager_.control;
    manager.setCommunity("public");
    manager.setRequestId(41);
    fillBindings(manager, {{"1.3.6.1.2.1.1.5.0", "ignored"}, {"1.3.6.1.4.1.1963.20.10.5.6.0", ""}});
    manager.setObjType(1, ot_OctetString);
    // The send uses the current RequestId, 41, and leaves it one higher. The slots it sent have
    // their types reset to Null, as the checks below expect.
    manager.setAction(a_SendGetRequest);
    EXPECT_EQ(manager.RequestId(), 42);
    EXPECT_EQ(manager.ObjType(1), ot_Null);
    ASSERT_TRUE(agent_.waitForEvents(1));

    // The agent reports where the datagram came from, loopback and the manager's own port, and
    // answers to exactly that.
    const Received& request = agent_.events[0];
    EXPECT_EQ(request.kind, "GetRequest");
    EXPECT_EQ(request.requestId, 41);
    EXPECT_EQ(request.community, "public");
    EXPECT_EQ(request.source, "127.0.0.1");
    EXPECT_EQ(request.sourcePort, manager.LocalPort());
    SNMP& agent = *agent_.control;
    // The agent's slots now hold the received bindings, but its own Community stays at the
    // default: receiving does not overwrite it.
    EXPECT_EQ(agent.ObjCount(), 2);
    EXPECT_EQ(agent.ObjId(2), "1.3.6.1.4.1.1963.20.10.5.6.0");
    EXPECT_EQ(agent.Community(), SNMP::DefaultCommunity);

    // The agent answers with every type it can send.
    Testing::setEveryType(agent);
    // An answer is addressed by copying the request's id, source and port into the agent's
    // properties before the send.
    agent.setRequestId(request.requestId);
    agent.setRemoteHost(request.source);
    agent.setRemotePort(request.sourcePort);
    agent.setAction(a_SendGetResponse);
    EXPECT_EQ(agent.RemotePort(), request.sourcePort);
    ASSERT_TRUE(manager_.waitForEvents(1));
    EXPECT_EQ(manager_.events[0].kind, "GetResponse");
    // The response carries 41, the id the agent copied, while the manager's RequestId stays at 42
    // below: receiving does not advance it.
    EXPECT_EQ(manager_.events[0].requestId, 41);
    EXPECT_EQ(manager_.events[0].sourcePort, agent.LocalPort());
    ASSERT_EQ(manager.ObjCount(), agent.ObjCount());
    for (int16_t i = 1; i <= manager.ObjCount(); ++i) {
        // Slot i of the manager holds entry i-1 of everyType, so the types and values arrived in
        // order.
        EXPECT_EQ(manager.ObjType(i), Testing::everyType[std::size_t(i - 1)].first);
        EXPECT_EQ(manager.ObjValue(i), Testing::everyType[std::size_t(i - 1)].second);
    }
    EXPECT_EQ(manager.Community(), "public");
    EXPECT_EQ(manager.RequestId(), 42);
    // ObjValueB gives an empty Variant for slot 3 but the text as bytes for slot 2.
    EXPECT_EQ(manager.ObjValueB(3), Variant());
    const std::string text = Testing::everyType[1].second;
    EXPECT_EQ(manager.ObjValueB(2), Variant(ByteArray(text.begin(), text.end())));
}

TEST_F(SNMPPair, RequestIdAndDefaultPort) {
    SNMP& manager = *manager_.control;
    // From -1 the GetNextRequest leaves 0; the three further actions leave it at 1 in all.
    manager.setRequestId(-1);
    manager.setAction(a_SendGetNextRequest);
    EXPECT_EQ(manager.RequestId(), 0);
    manager.setAction(a_SendSetRequest);
    manager.setAction(a_SendTrap);
    manager.setAction(a_Reset);
    EXPECT_EQ(manager.RequestId(), 1);
    // A request that cannot be built still uses up its id.
    manager.setObjCount(1);
    manager.setObjId(1, "7.1");
    EXPECT_EQ(errorNumberOf([&] { manager.setAction(a_SendGetRequest); }), 20446);
    EXPECT_EQ(manager.RequestId(), 2);
    // With no bindings the next request can be built.
    manager.setObjCount(0);

    // RemotePort 0 is 161 for this send only; 161 goes to KESTRUP_SNMP_PORT.
    {
        // The override ends at the closing brace, right after the send.
        Platform::Seams::TestOverride seams{
            {"KESTRUP_SNMP_PORT", std::to_string(agent_.control->LocalPort())}};
        manager.setRemotePort(0);
        manager.setAction(a_SendGetRequest);
    }
    EXPECT_EQ(manager.RemotePort(), 0);
    // The failed request never left, so the fourth event is the one routed through the seam, with
    // id 2, where the failure left the counter.
    ASSERT_TRUE(agent_.waitForEvents(4));
    EXPECT_EQ(agent_.events[0].kind, "GetNextRequest");
    EXPECT_EQ(agent_.events[1].kind, "SetRequest");
    EXPECT_EQ(agent_.events[2].kind, "Trap");
    EXPECT_EQ(agent_.events[3].requestId, 2);
}

// A trap without a port goes to 162; only where this test may take that port
// (the test runner's namespace), since a system trap listener may hold it.
TEST_F(SNMPPair, TrapWithoutAPortGoesTo162) {
    // Binding 162 is what lets the test hear the trap; if something else holds it the test is
    // skipped.
    Platform::Sockets::Testing::LoopbackSocket listener("127.0.0.1", 162);
    if (!listener.bound())
        GTEST_SKIP() << "port 162 cannot be taken here";
    manager_.control->setRemotePort(0);
    manager_.control->setAction(a_SendTrap);
    EXPECT_EQ(manager_.control->RemotePort(), 0);
    EXPECT_EQ(SnmpMessage::decode(listener.receive()).message.pduTag, Pdu_Trap);
}

TEST_F(SNMPPair, BadDatagramsRaiseErrorAndKeepTheSlotsRead) {
    SNMP& agent = *agent_.control;
    // Three slots with a marked third show which slots a bad datagram changes.
    agent.setObjCount(3);
    agent.setObjValue(3, "kept");
    const int32_t port = agent.LocalPort();
    // Wraps a binding list in a fixed header and envelope built with BerWriter, so the datagrams
    // differ only in their list.
    auto response = [](std::string list) {
        std::string pdu =
            BerWriter::element(0xA2, std::string("\x02\x01\x07\x02\x01\x00\x02\x01\x00", 9) + list);
        return BerWriter::sequence(std::string("\x02\x01\x00\x04\x01\x63", 6) + pdu);
    };
    const std::string good = BerWriter::sequence(std::string("\x06\x01\x2B\x02\x01\x05", 6));
    // A list with one good binding followed by a bad one.
    sendRaw(response(BerWriter::sequence(
                good + BerWriter::sequence(std::string("\x06\x01\x2B\x02\x05\x01\x02\x03\x04\x05", 10)))),
            port);
    ASSERT_TRUE(agent_.waitForEvents(1));
    EXPECT_EQ(agent_.events[0].kind, "Error");
    EXPECT_EQ(agent_.events[0].errorCode, 446);
    EXPECT_EQ(agent_.events[0].description, "SNMP: Error receiving packet.");
    // The slots keep what was read before the failure: the count drops to the one good binding,
    // whose value is read back.
    EXPECT_EQ(agent.ObjCount(), 1);
    EXPECT_EQ(agent.ObjValue(1), "5");

    // Back to three slots, so the checks below show whether the later datagrams change them.
    agent.setObjCount(3);
    // Four more bad datagrams, the last 2049 bytes long; the test expects one Error for each, in
    // the order sent.
    sendRaw(std::string("\x30\x03\x02\x01\x01", 5), port);
    sendRaw(response(""), port);
    sendRaw("", port);
    sendRaw(std::string(2049, '\x30'), port);
    ASSERT_TRUE(agent_.waitForEvents(5));
    std::vector<int16_t> codes;
    for (std::size_t i = 1; i < agent_.events.size(); ++i)
        codes.push_back(agent_.events[i].errorCode);
    EXPECT_EQ(codes, (std::vector<int16_t>{305, 447, 447, 10040}));
    EXPECT_EQ(agent_.events[4].description, "Winsock error in recv()");
    // None of the four touched the slots, and the control stays Active after every error.
    EXPECT_EQ(agent.ObjCount(), 3);
    EXPECT_EQ(agent.ObjValue(3), "kept");
    EXPECT_TRUE(agent.Active());
}

TEST_F(SNMPPair, ReleasedByAHandlerOrDestroyedWithDatagramsWaiting) {
    SnmpMessage get;
    get.bindings.push_back({"1.3", ot_Null, ""});
    // One GetRequest with a single binding, encoded once and sent three times below.
    const std::string request = get.encode();
    // The handler lets go of the only reference while two more datagrams wait.
    int delivered = 0;
    auto connection = agent_.control->GetRequest.connect([&](int32_t, std::string, std::string, int32_t) {
        ++delivered;
        // Inside its own handler the test drops the recorded connections and the only reference to
        // the control.
        agent_.connections.clear();
        agent_.control.reset();
    });
    // Read before the sends, since the handler resets the reference.
    const int32_t port = agent_.control->LocalPort();
    for (int i = 0; i < 3; ++i)
        sendRaw(request, port);
    Platform::WaitUntil([&] { return delivered > 0; }, 3000);
    // Pumping a little longer would let either of the two waiting datagrams be delivered.
    Platform::WaitForEvents(20);
    EXPECT_EQ(delivered, 1);

    // Destruction closes the socket without delivering what waits.
    int late = 0;
    auto other = New<SNMP>();
    other->setActive(true);
    auto counting = other->GetRequest.connect([&](int32_t, std::string, std::string, int32_t) { ++late; });
    sendRaw(request, other->LocalPort());
    // Sleeping without events leaves the datagram queued and undelivered when the control is
    // destroyed.
    Platform::SleepWithoutEvents(20);
    other.reset();
    Platform::WaitForEvents(20);
    EXPECT_EQ(late, 0);
}

TEST(SNMPControl, Errors) {
    auto control = New<SNMP>();
    SNMP& c = *control;
    c.setObjCount(64);
    // 64 is the largest count; 65 is refused and the count keeps its old value.
    EXPECT_EQ(errorNumberOf([&] { c.setObjCount(65); }), 20303);
    EXPECT_EQ(c.ObjCount(), 64);
    // Index 0 is refused, with different numbers for reading and for writing.
    EXPECT_TRUE(isError(raisedError([&] { c.ObjId(0); }), 381, "SNMP", "Invalid array index."));
    EXPECT_TRUE(isError(raisedError([&] { c.setObjId(0, "1.3"); }), 20302, "SNMP",
                        "Invalid object index: must be in [1..ObjCount]."));
    EXPECT_TRUE(isError(raisedError([&] { c.setAction(6); }), 380, "SNMP", "Value is out of range."));
    EXPECT_EQ(c.SocketHandle(), -1);
    EXPECT_EQ(errorNumberOf([&] { c.setObjType(1, 256); }), 380);
    EXPECT_TRUE(isError(raisedError([&] { c.setObjValueB(1, Variant("text")); }), 380, "SNMP",
                        "Property accepts only one-dimensional byte arrays."));
    // A one-dimensional byte array is stored as a string of those bytes, NUL included.
    c.setObjValueB(1, Variant(ByteArray{0, 1, 2}));
    EXPECT_EQ(c.ObjValue(1), std::string("\0\1\2", 3));
    EXPECT_EQ(errorNumberOf([&] { c.setTrapGenericType(7); }), 380);
    EXPECT_TRUE(isError(raisedError([&] { c.setTrapAgentAddress("agent"); }), 20304, "SNMP",
                        "Value must be an IP address."));
    // A short dotted address is accepted and read back in full four-part form.
    c.setTrapAgentAddress("127.2");
    EXPECT_EQ(c.TrapAgentAddress(), "127.0.0.2");
    // Each setter of a read-only property raises the same error.
    for (auto readOnly : std::initializer_list<std::function<void()>>{
             [&] { c.setLocalHost("x"); }, [&] { c.setSocketHandle(1); }, [&] { c.setWinsockInfo("x"); },
             [&] { c.setWinsockStatus("x"); }, [&] { c.setWinsockMaxDatagramSize(1); },
             [&] { c.setWinsockMaxSockets(1); }})
        EXPECT_TRUE(isError(raisedError(readOnly), 383, "SNMP", "Property is read-only."));

    c.setActive(true);
    EXPECT_NE(c.SocketHandle(), -1);
    // Activating twice and changing LocalPort while Active are both refused.
    EXPECT_TRUE(
        isError(raisedError([&] { c.setActive(true); }), 20105, "SNMP", "UDPPort is already Active."));
    EXPECT_TRUE(isError(raisedError([&] { c.setLocalPort(1); }), 20107, "SNMP",
                        "You cannot change the LocalPort while the control is Active."));
    // With an empty RemoteHost, a trap send fails with the socket error the test names.
    c.setRemoteHost("");
    c.setRemotePort(9);
    EXPECT_TRUE(isError(raisedError([&] { c.setAction(a_SendTrap); }), 25050, "SNMP",
                        "[10049] Can't assign requested address"));

    // Reset empties the slots and the trap agent address.
    c.setAction(a_Reset);
    EXPECT_EQ(c.ObjCount(), 0);
    EXPECT_EQ(c.TrapAgentAddress(), "");
    // Deactivating twice raises nothing, unlike activating, and closes the socket.
    c.setActive(false);
    c.setActive(false);
    EXPECT_EQ(c.SocketHandle(), -1);
}

TEST(SNMPControl, MissingSocketsLibrary) {
    auto control = New<SNMP>();
    SNMP& c = *control;
    EXPECT_TRUE(c.WinsockLoaded());
    EXPECT_EQ(c.WinsockStatus(), "Running");
    // The path is changed while unloaded; loading a missing file leaves WinsockLoaded false, with
    // the info and status below.
    c.setWinsockLoaded(false);
    c.setWinsockPath("/nonexistent/WSOCK32.DLL");
    c.setWinsockLoaded(true);
    EXPECT_FALSE(c.WinsockLoaded());
    EXPECT_EQ(c.WinsockInfo(), "Could not load Winsock DLL.");
    EXPECT_EQ(c.WinsockStatus(), "Down");
    // While unloaded, both activating and sending raise the same error.
    for (auto operation : std::initializer_list<std::function<void()>>{
             [&] { c.setActive(true); }, [&] { c.setAction(a_SendGetRequest); }})
        EXPECT_TRUE(isError(raisedError(operation), 25094, "SNMP",
                            "[10093] Winsock not loaded yet (WSANOTINITIALISED)"));
    // Any existing file stands for the library.
    c.setWinsockPath("/proc/self/exe");
    c.setWinsockLoaded(true);
    EXPECT_TRUE(c.WinsockLoaded());
    EXPECT_EQ(c.WinsockPath(), "/proc/self/exe");
    c.setWinsockLoaded(false);
    // An empty path reads back as the default name, and loading it succeeds.
    c.setWinsockPath("");
    EXPECT_EQ(c.WinsockPath(), "WSOCK32.DLL");
    c.setWinsockLoaded(true);
    EXPECT_TRUE(c.WinsockLoaded());
    c.setActive(true);
}

// Inside the test's own network namespace only: an address that the
// namespace can reach is added to lo, with a listener that must hear nothing.
TEST(SNMPControl, LoopbackGuardRefusesOtherDestinations) {
    // Counts the network interfaces; only a namespace with lo alone, the guard variable set to 1
    // and the right to add an address runs this test.
    struct if_nameindex* interfaces = if_nameindex();
    int count = 0;
    for (auto* i = interfaces; i && i->if_index != 0; ++i)
        ++count;
    if_freenameindex(interfaces);
    const char* guard = std::getenv("KESTRUP_LOOPBACK_ONLY");
    if (count != 1 || !guard || std::string(guard) != "1" ||
        std::system("ip addr add 192.0.2.1/32 dev lo 2>/dev/null") != 0)
        GTEST_SKIP() << "needs the test runner's network namespace";

    // The listener binds the added address on lo, so a datagram that got through would reach it.
    Platform::Sockets::Testing::LoopbackSocket listener("192.0.2.1");
    ASSERT_TRUE(listener.bound());
    auto control = New<SNMP>();
    control->setRemoteHost("192.0.2.1");
    control->setRemotePort(listener.port());
    // The send is refused though the address is on lo, and the listener hears nothing within 50
    // ms.
    EXPECT_TRUE(isError(raisedError([&] { control->setAction(a_SendGetRequest); }), 25052, "SNMP",
                        "[10051] Network is unreachable"));
    EXPECT_EQ(listener.receive(50), "");
    std::system("ip addr del 192.0.2.1/32 dev lo 2>/dev/null");
}

TEST(SNMPBroadcast, GoesToTheSeamAddressAndEveryServerAnswers) {
    // Two servers share one port, as print servers on a subnet share 161.
    Watched servers[2];
    // Both controls share the port before activation; the second takes the first's port.
    servers[0].control->setShareLocalPort(true);
    servers[0].control->setActive(true);
    servers[1].control->setShareLocalPort(true);
    servers[1].control->setLocalPort(servers[0].control->LocalPort());
    servers[1].control->setActive(true);
    // Each server answers any GetRequest by copying its id, source and port and sending a
    // response; the handler keeps a raw pointer to its own control.
    for (Watched& server : servers)
        server.connections.push_back(server.control->GetRequest.connect(
            [control = server.control.get()](int32_t id, std::string, std::string source, int32_t port) {
                control->setRequestId(id);
                control->setRemoteHost(source);
                control->setRemotePort(port);
                control->setAction(a_SendGetResponse);
            }));

    Watched manager;
    {
        // The seams send the broadcast to loopback's broadcast address on the servers' port, while
        // RemoteHost keeps the address as written.
        Platform::Seams::TestOverride seams{
            {"KESTRUP_BROADCAST", "127.255.255.255"},
            {"KESTRUP_SNMP_PORT", std::to_string(servers[0].control->LocalPort())}};
        manager.control->setRemoteHost("255.255.255.255");
        EXPECT_EQ(manager.control->RemoteHost(), "255.255.255.255");
        manager.control->setRequestId(77);
        manager.control->setAction(a_SendGetRequest);
    }
    ASSERT_TRUE(manager.waitForEvents(2));
    for (const Received& response : manager.events) {
        EXPECT_EQ(response.kind, "GetResponse");
        EXPECT_EQ(response.requestId, 77);
    }
}

} // namespace
} // namespace Trapline
