/*
 * Tests for NetPort through a Connection against a loopback peer. They cover open and close with
 * their events, sends split into slices with progress, and a peer that stops reading. They also
 * cover cancel, abort, a stopped run and the stall limit, a dropped link, a printer gone away,
 * connects nobody answers, the loopback guard, and the checks on RemotePort and on settings while
 * the port is open. pattern gives texts that do not repeat from one slice to the next, so a slice
 * lost or sent twice shows when the peer's copy is compared. CancellingProgress lets a test choose
 * when a progress asks to cancel.
 */
#include <QTimer>
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "LoopbackPeer.h"
#include "Tethra/Connection.h"
#include "Tethra/Global.h"
#include "Tethra/NetPort.h"
#include "TethraTest.h"
#include "messages/MessagePump.h"
#include "messages/RunStop.h"
#include "seams/Seams.h"

using Automation::Ref;
using Platform::WaitUntil;
using Tethra::Connection;
using Tethra::NetCommWrapper;
using Tethra::NetPort;
using TethraTest::EventLog;
using TethraTest::isLibraryError;

namespace {

std::string pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + (i * 13 + i / 997) % 26);
    return text;
}

Ref<Connection> connectionTo(uint16_t port) {
    // A type 2 connection to the loopback host at the given port.
    return Tethra::Global::CreateNetConnectionObj("127.0.0.1", port);
}

// A progress whose Cancel turns True at its first notification once armed.
struct CancellingProgress {
    CancellingProgress() {
        progress->setNotificationInterval(20);
        link =
            progress->Notification.connect([this](Ref<Gaugely::Progress>, bool& cancel) { cancel = armed; });
        progress->setStart(true);
    }
    ~CancellingProgress() { progress->setStart(false); }
    Ref<Gaugely::Progress> progress = Automation::New<Gaugely::Progress>();
    bool armed = false;
    Automation::EventConnection link;
};

} // namespace

TEST(NetPort, OpensCountedSendsWithProgressReceivesByEventAndCloses) {
    LoopbackPeer peer;
    auto connection = connectionTo(peer.port());
    EventLog log(*connection);
    connection->setPortOpen(true);
    // A second open raises nothing more: FirstOpen and Opened are heard once.
    connection->setPortOpen(true);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"FirstOpen", "Opened"}));
    connection->setPortOpen(false);
    // One close after two opens leaves the port open; the opens are counted.
    EXPECT_TRUE(connection->PortOpen());

    const std::string text = pattern(10241 * 3);
    auto progress = Automation::New<Gaugely::Progress>();
    // A text of three full slices and three bytes more; at the end the progress's top and its
    // value both equal its length.
    connection->Send(text, progress);
    EXPECT_EQ(progress->SubTopValue(), static_cast<int32_t>(text.size()));
    EXPECT_EQ(progress->SubValue(), static_cast<int32_t>(text.size()));
    // An empty send returns without raising.
    connection->Send("");
    EXPECT_TRUE(WaitUntil([&] { return peer.receivedSize() == text.size(); }, 3000));
    EXPECT_TRUE(peer.received() == text);

    peer.send("reply\r\n");
    // A pumping wait lets the reply arrive, and it is heard as Receive.
    connection->Wait(0, true);
    EXPECT_TRUE(WaitUntil([&] { return !log.events.empty(); }, 3000));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"Receive"}));
    // Receive takes the whole reply and leaves nothing for ReceiveB.
    EXPECT_EQ(connection->Receive(), "reply\r\n");
    EXPECT_TRUE(connection->ReceiveB().empty());

    connection->setPortOpen(false);
    EXPECT_FALSE(connection->PortOpen());
    EXPECT_EQ(log.take(), (std::vector<std::string>{"Closed"}));
    // A close on a closed port raises no event.
    connection->setPortOpen(false);
    EXPECT_TRUE(log.take().empty());
    EXPECT_TRUE(WaitUntil([&] { return peer.sawEndOfStream(); }, 3000));
}

TEST(NetPort, TextGoesOutInSlicesOf10240WithAPumpBetweenThem) {
    LoopbackPeer peer;
    auto connection = connectionTo(peer.port());
    connection->setPortOpen(true);
    auto progress = Automation::New<Gaugely::Progress>();
    // Runs at every pass of the event loop: what the progress shows while the send pumps.
    std::vector<int32_t> seen;
    QTimer pass;
    QObject::connect(&pass, &QTimer::timeout, [&] { seen.push_back(progress->SubValue()); });
    pass.start(0);
    // Sends of 0 bytes and of exactly 10240 bytes go out in one slice and never pump, so the timer
    // records nothing.
    for (size_t size : {size_t(0), size_t(10240)}) {
        connection->Send(pattern(size), progress);
        EXPECT_TRUE(seen.empty()) << size;
    }
    EXPECT_TRUE(WaitUntil([&] { return peer.receivedSize() == 10240; }, 3000));
    seen.clear();
    // 10241 bytes take two slices; the pump between them shows the progress at 10240, and it ends
    // at 10241.
    connection->Send(pattern(10241), progress);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 10240);
    EXPECT_EQ(progress->SubValue(), 10241);
    pass.stop();
    // The peer gets 10240 + 10241 = 20481 bytes in all.
    EXPECT_TRUE(WaitUntil([&] { return peer.receivedSize() == 20481; }, 3000));
}

TEST(NetPort, APeerThatStopsReadingHoldsTheSendWhichResumesWithoutLossOrDoubling) {
    LoopbackPeer peer(4096);
    auto connection = connectionTo(peer.port());
    connection->setPortOpen(true);
    peer.setReading(false);
    QObject timers;
    QTimer::singleShot(400, &timers, [&] { peer.setReading(true); });
    // 6 << 20 is 6291456 bytes; with the peer not reading for 400 ms, the send is held for at
    // least 350 ms.
    const std::string text = pattern(6 << 20);
    auto started = std::chrono::steady_clock::now();
    connection->Send(text);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(350));
    // The close waits for the whole text, which arrives unchanged and ends with the end of the
    // stream, not a reset.
    connection->setPortOpen(false);
    EXPECT_TRUE(WaitUntil([&] { return peer.sawEndOfStream(); }, 5000));
    EXPECT_EQ(peer.receivedSize(), text.size());
    EXPECT_TRUE(peer.received() == text);
    EXPECT_FALSE(peer.sawReset());
}

TEST(NetPort, CancelAndAbortEndTheSendWith113AndAStaleAbortDoesNot) {
    LoopbackPeer peer(4096);
    auto connection = connectionTo(peer.port());
    connection->setPortOpen(true);
    auto port = connection->PortObject().as<NetPort>();
    peer.setReading(false);
    const std::string text = pattern(4 << 20);

    CancellingProgress cancelling;
    cancelling.armed = true;
    // With armed set, the first notification cancels: the send raises 113, and Abort reads false
    // afterwards.
    EXPECT_TRUE(isLibraryError(raisedError([&] { connection->Send(text, cancelling.progress); }), 113,
                               "Connection:Send Method"));
    EXPECT_FALSE(port->Abort());

    QObject timers;
    QTimer::singleShot(50, &timers, [&] { port->setAbort(true); });
    // An abort set 50 ms into a send made on the port itself raises 113 with the port's source,
    // and the flag is reset.
    EXPECT_TRUE(isLibraryError(raisedError([&] { port->Send(text); }), 113, "NetPort:Send Method"));
    EXPECT_FALSE(port->Abort());

    // The run's stop is heard by a send that was given no Progress.
    QTimer::singleShot(50, &timers, [] { Platform::RunStop::Request(); });
    EXPECT_EQ(raisedError([&] { connection->Send(text); }).Number(), 113);
    Platform::RunStop::Clear();
    // A send that moves nothing for its limit ends with 120.
    EXPECT_TRUE(TethraTest::endsAtItsStallLimit([&] { connection->Send(text, nullptr, 500); }, 500));

    peer.setReading(true);
    // An abort set while no send runs does not touch the next send: its text reaches the peer.
    port->setAbort(true);
    connection->Send("after the abort");
    connection->setPortOpen(false);
    EXPECT_TRUE(WaitUntil([&] { return peer.sawEndOfStream(); }, 5000));
    EXPECT_TRUE(peer.received().ends_with("after the abort"));

    // A send from within the close of a link the peer reads no more retries
    // while the link is closing, which only the close below it would end.
    connection->setPortOpen(true);
    peer.setReading(false);
    // With the peer not reading, a send with a 300 ms limit stalls and ends with 120, leaving the
    // link full.
    EXPECT_EQ(raisedError([&] { connection->Send(text, nullptr, 300); }).Number(), 120);
    QObject scope;
    int32_t nested = 0;
    std::chrono::steady_clock::duration took{};
    // Runs inside the close below: this nested send is ended with 113 by the stop 200 ms later,
    // well within the close's limit.
    QTimer::singleShot(100, &scope, [&] {
        QTimer::singleShot(200, &scope, [] { Platform::RunStop::Request(); });
        auto started = std::chrono::steady_clock::now();
        nested = raisedError([&] { port->Send("x"); }).Number();
        took = std::chrono::steady_clock::now() - started;
    });
    // If a send kept retrying, only this abort, after the close's limit and three seconds more,
    // would end it.
    QTimer::singleShot(NetCommWrapper::DisconnectLimitMs + 3000, &scope, [&] { port->setAbort(true); });
    connection->setPortOpen(false);
    Platform::RunStop::Clear();
    EXPECT_EQ(nested, 113);
    EXPECT_LT(took, std::chrono::milliseconds(NetCommWrapper::DisconnectLimitMs));
}

TEST(NetPort, APeerThatClosesTakesTheLinkDownAndANewOpenStartsAgain) {
    // Held by a pointer, so the test can destroy the peer midway.
    auto owned = std::make_unique<LoopbackPeer>();
    LoopbackPeer& peer = *owned;
    const uint16_t port = peer.port();
    auto connection = connectionTo(port);
    connection->setPortOpen(true);
    // The open ends with the kernel's handshake: the peer closes the link
    // once it has taken it, or the close would be lost.
    ASSERT_TRUE(WaitUntil([&] { return peer.accepted() == 1; }, 3000));
    peer.closeConnection();
    EXPECT_TRUE(WaitUntil(
        [&] {
            // Pumping events lets the port find the closed link, after which it reports itself
            // closed and refuses a send with 102.
            connection->ProcessEvents();
            return !connection->PortOpen();
        },
        3000));
    EXPECT_EQ(raisedError([&] { connection->Send("x"); }).Number(), 102);
    EventLog log(*connection);
    connection->setPortOpen(true);
    // A new open connects again: only Opened is heard, and the peer counts a second accept.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"Opened"}));
    EXPECT_EQ(peer.accepted(), 2);

    // The printer goes away between two steps: the open that finds nobody
    // there tells of the printer that was reached before, not of a setting
    // that is wrong; another address keeps the plain text.
    connection->setPortOpen(false);
    owned.reset();
    auto error = raisedError([&] { connection->setPortOpen(true); });
    // With the peer gone, the open raises 107 with a text naming the host and port that were
    // reached before.
    EXPECT_EQ(error.Number(), 107);
    EXPECT_EQ(error.Source(), "Connection:PortOpen Property Let");
    EXPECT_TRUE(error.Description().starts_with("The printer at 127.0.0.1, port " + std::to_string(port) +
                                                ", went away after it had been reached"))
        << error.Description();
    connection->PortObject().as<NetPort>()->setRemotePort(std::to_string(unusedLoopbackPort()));
    // A port never reached keeps the library's own text for 107.
    EXPECT_TRUE(isLibraryError(raisedError([&] { connection->setPortOpen(true); }), 107,
                               "Connection:PortOpen Property Let"));
}

TEST(NetPort, ASendOnALinkThatDropsEndsWithAnError) {
    LoopbackPeer peer(4096);
    auto connection = connectionTo(peer.port());
    connection->setPortOpen(true);
    ASSERT_TRUE(WaitUntil([&] { return peer.accepted() == 1; }, 3000));
    peer.setReading(false);
    QObject timers;
    // The peer stops reading and closes 200 ms later, while an 8 MiB send is held.
    QTimer::singleShot(200, &timers, [&] { peer.closeConnection(); });
    // A send that went on trying after the drop (the window's wait, or the
    // retry of a link still closing) would be ended only by this abort.
    bool stillSending = false;
    QTimer::singleShot(20000, &timers, [&] {
        stillSending = true;
        connection->PortObject().as<NetPort>()->setAbort(true);
    });
    auto error = raisedError([&] { connection->Send(pattern(8 << 20)); });
    EXPECT_FALSE(stillSending);
    EXPECT_EQ(error.Source(), "Connection:Send Method");
    EXPECT_NE(error.Number(), 0);
    // The send ends with an error other than 113, so the drop ended it, not the abort.
    EXPECT_NE(error.Number(), 113);
}

TEST(NetPort, AnOpenNobodyAnswersFailsWith107OrAtTheRunsStopWith113AndChangesNothing) {
    auto connection = connectionTo(unusedLoopbackPort());
    EventLog log(*connection);
    auto error = raisedError([&] { connection->setPortOpen(true); });
    // The connect to an unused port raises 107 after FirstOpen, and the port stays closed.
    EXPECT_TRUE(isLibraryError(error, 107, "Connection:PortOpen Property Let"));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"FirstOpen"}));
    EXPECT_FALSE(connection->PortOpen());

    // A printer gone silent while the run prepares: the Abort does not wait
    // out the connect's limit. Nor the wait for ReadyToSend, which a port
    // whose link another client holds never hears.
    SilentLoopbackPort silent;
    LoopbackPeer peer;
    auto held = connectionTo(peer.port());
    auto link = held->PortObject().as<NetPort>()->NetComm();
    auto holder = NetPort::create();
    // holder goes on top of the link's stack, and the link is then given back to held's port,
    // which therefore never hears ReadyToSend.
    link->ClientAdd(holder);
    held->PortObject().as<NetPort>()->setNetComm(link);
    for (const auto& [opening, limitMs] :
         {std::pair{connectionTo(silent.port()), NetCommWrapper::ConnectLimitMs},
          std::pair{held, NetPort::ReadyLimitMs}}) {
        SCOPED_TRACE(limitMs);
        // Heard at once (within a pump's slice, here with room for a loaded
        // machine), far within the wait's own limit.
        QObject timers;
        QTimer::singleShot(200, &timers, [] { Platform::RunStop::Request(); });
        auto started = std::chrono::steady_clock::now();
        auto stopped = raisedError([&] { opening->setPortOpen(true); });
        // The stop at 200 ms must end each open within 800 ms more.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200 + 800));
        Platform::RunStop::Clear();
        EXPECT_TRUE(isLibraryError(stopped, 113, "Connection:PortOpen Property Let"));
        EXPECT_FALSE(opening->PortOpen());
    }
    // The holder is taken off the link and destroyed, so it does not outlive the test.
    link->ClientRemove(holder);
    holder->Destroy();
}

TEST(NetPort, TheDefaultHostIsRefusedUnderTheLoopbackGuardBeforeAnythingIsSent) {
    Platform::Seams::TestOverride guard{{"KESTRUP_LOOPBACK_ONLY", "1"}};
    auto connection = Automation::New<Connection>();
    connection->setPortType(2);
    auto started = std::chrono::steady_clock::now();
    // Under the guard, the connection's default host is refused within 500 ms, with the port left
    // closed.
    auto error = raisedError([&] { connection->setPortOpen(true); });
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    EXPECT_EQ(error.Source(), "Connection:PortOpen Property Let");
    EXPECT_NE(error.Description().find("may not be reached"), std::string::npos);
    EXPECT_FALSE(connection->PortOpen());
}

TEST(NetPort, RemotePortTakesEveryTcpPortAndRefusesOthers) {
    auto connection = Tethra::Global::CreateNetConnectionObj("192.0.2.10", 9090);
    auto port = connection->PortObject().as<NetPort>();
    EventLog log(*connection);
    port->setRemotePort("9090");
    port->setRemoteHost("192.0.2.10");
    // Setting the values the port already has raises no event.
    EXPECT_TRUE(log.take().empty());
    // 65535, the highest TCP port, is taken, shows in the connect string, and is heard as After.
    port->setRemotePort("65535");
    EXPECT_EQ(port->RemotePort(), "65535");
    EXPECT_EQ(connection->ConnectString(), "LAN:192.0.2.10:65535");
    EXPECT_EQ(log.take(), (std::vector<std::string>{"After"}));
    // Numbers out of range raise 6 and text that is no number raises 13; the port keeps 65535, and
    // no event is raised.
    for (const char* bad : {"70000", "0", "65536"}) {
        auto error = raisedError([&] { port->setRemotePort(bad); });
        EXPECT_EQ(error.Number(), 6) << bad;
        EXPECT_EQ(error.Source(), "NetPort:RemotePort Property Let");
    }
    EXPECT_EQ(errorNumberOf([&] { port->setRemotePort("printer"); }), 13);
    EXPECT_EQ(port->RemotePort(), "65535");
    EXPECT_TRUE(log.take().empty());
}

TEST(NetPort, SettingsRefusedWhileOpenAndPortDocumentsOfOtherKindsIgnored) {
    LoopbackPeer peer;
    auto connection = connectionTo(peer.port());
    auto port = connection->PortObject().as<NetPort>();
    // A document for another port type is ignored without raising.
    port->setObjectData("<Port>\n<Type>\n\"SerPort\"\n</Type>\n<Settings>\n<CommPort>\n3\n</CommPort>\n"
                        "</Settings>\n</Port>\n");
    auto error = raisedError([&] {
        port->setObjectData("<Port>\n<Type>\n\"NetPort\"\n</Type>\n<Settings>\n<RemoteHost>\n\"127.0.0.2\"\n"
                            "</RemoteHost>\n<Speed>\n1\n</Speed>\n</Settings>\n</Port>\n");
    });
    // A NetPort document with a setting the port lacks raises 5, yet the host named before that
    // setting is applied.
    EXPECT_EQ(error.Number(), 5);
    EXPECT_EQ(error.Source(), "NetPort:ObjectData Property Let");
    EXPECT_EQ(port->RemoteHost(), "127.0.0.2");
    port->setRemoteHost("127.0.0.1");
    connection->setPortOpen(true);
    // Once open, each setting is refused with 112, naming its own property.
    EXPECT_TRUE(isLibraryError(raisedError([&] { port->setRemoteHost("127.0.0.3"); }), 112,
                               "NetPort:RemoteHost Property Let"));
    EXPECT_TRUE(isLibraryError(raisedError([&] { port->setRemotePort("1"); }), 112,
                               "NetPort:RemotePort Property Let"));
}
