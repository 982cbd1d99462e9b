/*
 * Runs TcpControl against a LoopbackPeer on 127.0.0.1. The tests cover connecting and hearing the
 * peer close, a full send window refusing with 25036 until ReadyToSend, streamed blocks arriving
 * in order, a lingering close ending with FIN, Abandon resetting the link only when the peer left
 * bytes untaken, and the refusal of non-loopback hosts and bad ports. Each test builds a control
 * with connectedTo and records its events with a Recorder. Events are raised only while the thread
 * pumps, so every wait goes through WaitUntil or ProcessEvents.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ErrorNumber.h"
#include "LoopbackPeer.h"
#include "messages/MessagePump.h"
#include "seams/Seams.h"
#include "tcp/TcpControl.h"

using Platform::WaitUntil;
using Platform::Tcp::TcpControl;
namespace TcpControlError = Platform::Tcp::TcpControlError;

namespace {

// The control's events in order, with what they carried.
struct Recorder {
    // Keeps each event as a name in arrival order, an Error as its number in text. DataIn text is
    // appended to data and is not listed in events. The connections are kept in links for as long
    // as the Recorder lives.
    explicit Recorder(TcpControl& control) {
        links.push_back(
            control.ConnectedEvent.connect([this](int16_t, std::string) { events.push_back("Connected"); }));
        links.push_back(control.ReadyToSend.connect([this] { events.push_back("ReadyToSend"); }));
        links.push_back(control.DataIn.connect([this](std::string text, bool) { data += text; }));
        links.push_back(
            control.Disconnected.connect([this](int16_t, std::string) { events.push_back("Disconnected"); }));
        links.push_back(control.Error.connect(
            [this](int16_t code, std::string) { events.push_back(std::to_string(code)); }));
    }
    // Counts exact matches, so count("25061") counts Error events with that number.
    size_t count(const std::string& name) const {
        return static_cast<size_t>(std::count(events.begin(), events.end(), name));
    }

    std::vector<std::string> events;
    std::string data;
    std::vector<Automation::EventConnection> links;
};

// The Recorder comes back through the out-parameter because it must exist before
// setConnected(true), or the first events would be missed. The caller takes ownership in a
// unique_ptr. The window is 16384 bytes, Linger is on, and the wait ends at the first ReadyToSend,
// which follows Connected.
Automation::Ref<TcpControl> connectedTo(const LoopbackPeer& peer, Recorder*& recorder) {
    auto control = Automation::New<TcpControl>();
    recorder = new Recorder(*control);
    control->setRemoteHost("127.0.0.1");
    control->setRemotePort(peer.port());
    control->setOutBufferSize(16384);
    control->setLinger(true);
    control->setConnected(true);
    EXPECT_TRUE(WaitUntil([&] { return recorder->count("ReadyToSend") == 1; }, 3000));
    return control;
}

// Each letter is (i * 7 + i / 251) mod 26 from 'A'. For example, i = 0 gives 'A', i = 1 gives 'H',
// and i = 251 gives (1757 + 1) mod 26 = 16, which is 'Q'. The i / 251 term shifts the cycle, so a
// lost or repeated block makes a comparison fail.
std::string pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('A' + (i * 7 + i / 251) % 26);
    return text;
}

// A caller streams: it sends a block, pumps right after it, and sends the next.
void stream(TcpControl& control, const std::string& text, size_t block) {
    // Advances by BytesSent, so the part of a block the window did not take is sent again from
    // where it stopped. Near the end, substr yields a shorter last block.
    for (size_t position = 0; position < text.size(); position += static_cast<size_t>(control.BytesSent())) {
        control.setDataToSend(text.substr(position, block));
        control.ProcessEvents();
    }
}

} // namespace

TEST(TcpControl, ConnectsReceivesAndHearsThePeerClose) {
    LoopbackPeer peer;
    Recorder* recorder = nullptr;
    auto control = connectedTo(peer, recorder);
    std::unique_ptr<Recorder> owned(recorder);
    // Connected must come before ReadyToSend, and nothing else may come between them.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"Connected", "ReadyToSend"}));
    EXPECT_TRUE(control->Connected());
    peer.send("hello\n");
    EXPECT_TRUE(WaitUntil([&] { return recorder->data == "hello\n"; }, 3000));
    peer.closeConnection();
    EXPECT_TRUE(WaitUntil([&] { return recorder->count("Disconnected") == 1; }, 3000));
    EXPECT_FALSE(control->Connected());
    // Once the peer has closed, a send raises NotConnected instead of queuing.
    EXPECT_EQ(errorNumberOf([&] { control->setDataToSend("x"); }), TcpControlError::NotConnected);
}

TEST(TcpControl, AFullSendWindowRefusesAndReadyToSendFollowsWithNothingLost) {
    LoopbackPeer peer(4096);
    Recorder* recorder = nullptr;
    auto control = connectedTo(peer, recorder);
    std::unique_ptr<Recorder> owned(recorder);
    peer.setReading(false);
    // 8 MiB is far more than the window can hold while the peer reads nothing, and the ASSERT
    // below requires that a refusal happens.
    const std::string text = pattern(8 << 20);
    size_t position = 0;
    bool refused = false;
    while (!refused && position < text.size()) {
        try {
            control->setDataToSend(text.substr(position, 10240));
            position += static_cast<size_t>(control->BytesSent());
        } catch (const Automation::Error& error) {
            EXPECT_EQ(error.Number(), TcpControlError::WouldBlock);
            // A refused send takes nothing, so position stays on the first untaken byte.
            EXPECT_EQ(control->BytesSent(), 0);
            refused = true;
        }
        control->ProcessEvents();
    }
    ASSERT_TRUE(refused);
    // The count is taken before reading resumes, so the wait looks for a new ReadyToSend.
    size_t ready = recorder->count("ReadyToSend");
    peer.setReading(true);
    EXPECT_TRUE(WaitUntil([&] { return recorder->count("ReadyToSend") > ready; }, 5000));
    control->setDataToSend(text.substr(position, 10));
    position += static_cast<size_t>(control->BytesSent());
    // position counts only bytes that were taken, so the peer must receive exactly those, in
    // order.
    EXPECT_TRUE(WaitUntil([&] { return peer.receivedSize() == position; }, 5000));
    EXPECT_TRUE(peer.received() == text.substr(0, position));
}

TEST(TcpControl, AStreamsBlocksReachThePeerInOrderOnceItWaitsOrCloses) {
    LoopbackPeer peer;
    Recorder* recorder = nullptr;
    auto control = connectedTo(peer, recorder);
    std::unique_ptr<Recorder> owned(recorder);
    const std::string text = pattern(40 * 2048 + 100);
    // 20 blocks of 2048 bytes, then a last block of 100 bytes.
    stream(*control, text.substr(0, 20 * 2048 + 100), 2048);
    // The thread waits for something else: what the stream left in the window goes first.
    EXPECT_TRUE(WaitUntil([&] { return peer.receivedSize() == 20 * 2048 + 100; }, 3000));
    // Blocks of other sizes, then a close right after the last pump.
    stream(*control, text.substr(20 * 2048 + 100, 9 * 2048), 3000);
    // The 22528 bytes left go as one 16384-byte block, the whole window, and then 6144 bytes.
    stream(*control, text.substr(29 * 2048 + 100), 16384);
    // The close comes right after the last pump, with bytes possibly still held. Linger makes them
    // go out before the FIN.
    control->setConnected(false);
    EXPECT_TRUE(WaitUntil([&] { return recorder->count("Disconnected") == 1; }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return peer.sawEndOfStream(); }, 3000));
    EXPECT_TRUE(peer.received() == text);
}

TEST(TcpControl, ACloseDeliversWhatIsQueuedAndEndsWithFin) {
    LoopbackPeer peer(4096);
    Recorder* recorder = nullptr;
    auto control = connectedTo(peer, recorder);
    std::unique_ptr<Recorder> owned(recorder);
    peer.send("unread reply");
    peer.setReading(false);
    // This leaves received input unread on the control's side at close. The test then checks that
    // the link still ends with FIN and not with a reset.
    Platform::SleepWithoutEvents(50); // the reply waits unread in the kernel
    const std::string text = pattern(12000);
    control->setDataToSend(text);
    // 12000 bytes fit in the 16384-byte window, so the send is taken whole.
    ASSERT_EQ(control->BytesSent(), 12000);
    control->setConnected(false);
    // With Linger on, the close waits for the queued bytes, so the link still counts as connected.
    EXPECT_TRUE(control->Connected()); // still delivering
    peer.setReading(true);
    EXPECT_TRUE(WaitUntil([&] { return recorder->count("Disconnected") == 1; }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return peer.sawEndOfStream() || peer.sawReset(); }, 3000));
    EXPECT_TRUE(peer.sawEndOfStream());
    EXPECT_FALSE(peer.sawReset());
    EXPECT_TRUE(peer.received() == text);
}

TEST(TcpControl, AnAbandonedLinkIsResetOnlyWhenThePeerLeftBytesUntaken) {
    // A peer that took every byte gets them all and a FIN; one that reads
    // no more is reset, so that it does not wait behind what is queued, also
    // when all of that is in the kernel already.
    for (bool reading : {true, false}) {
        SCOPED_TRACE(reading);
        LoopbackPeer peer(4096);
        Recorder* recorder = nullptr;
        auto control = connectedTo(peer, recorder);
        std::unique_ptr<Recorder> owned(recorder);
        peer.setReading(reading);
        const std::string text = pattern(20000);
        size_t position = 0;
        // Sends until all 20000 bytes are taken or a send raises. Only the peer that does not read
        // can fill the window.
        while (position < text.size() && errorNumberOf([&] {
                                             control->setDataToSend(text.substr(position, 10240));
                                             position += static_cast<size_t>(control->BytesSent());
                                             control->ProcessEvents();
                                         }) == 0) {
        }
        if (reading) {
            // A reading peer acknowledges every byte, so Abandon closes as a close without Linger
            // does.
            EXPECT_TRUE(WaitUntil([&] { return control->Unacknowledged() == 0; }, 3000));
        } else {
            // The control hands what it holds to the kernel meanwhile.
            WaitUntil([] { return false; }, 100);
            // Bytes are still unacknowledged here, so the Abandon that follows must reset the
            // link.
            EXPECT_GT(control->Unacknowledged(), 0);
        }
        control->Abandon();
        EXPECT_FALSE(control->Connected());
        EXPECT_TRUE(WaitUntil([&] { return recorder->count("Disconnected") == 1; }, 3000));
        peer.setReading(true);
        EXPECT_TRUE(WaitUntil([&] { return peer.sawEndOfStream() || peer.sawReset(); }, 3000));
        // The peer sees a reset exactly when it was not reading.
        EXPECT_EQ(peer.sawReset(), !reading);
        if (reading) {
            // Only the reading peer gets the whole text; the reset drops the rest.
            EXPECT_TRUE(peer.received() == text);
        }
    }
}

TEST(TcpControl, RefusesDestinationsOutsideLoopbackAndBadPorts) {
    // This override limits connects to loopback destinations for the rest of the test.
    Platform::Seams::TestOverride guard{{"KESTRUP_LOOPBACK_ONLY", "1"}};
    auto control = Automation::New<TcpControl>();
    control->setRemoteHost("192.168.100.100");
    control->setRemotePort(9090);
    auto error = raisedError([&] { control->setConnected(true); });
    EXPECT_EQ(error.Number(), TcpControlError::NetworkUnreachable);
    // The error text names the refused host.
    EXPECT_NE(error.Description().find("192.168.100.100"), std::string::npos);
    EXPECT_FALSE(control->Connected());
    EXPECT_EQ(errorNumberOf([&] { control->setDataToSend("x"); }), TcpControlError::NotConnected);
    control->setRemotePort(65535);
    EXPECT_EQ(control->RemotePort(), 65535);
    // 65536 and 0 lie outside 1 to 65535, and setRemotePort raises 380 for them.
    EXPECT_EQ(errorNumberOf([&] { control->setRemotePort(65536); }), 380);
    EXPECT_EQ(errorNumberOf([&] { control->setRemotePort(0); }), 380);
}
