/*
 * Tests for NetCommWrapper against a loopback peer. They cover its stack of clients, where only
 * the top one hears the wrapper's calls, the buffered input and its hand-over through DataIn, and
 * a close while the peer has stopped reading, with and without a stopped run. Each test builds a
 * Stack: the wrapper is aimed at the peer's port with one client already added. The destructor
 * removes the clients top first, so no test leaves the wrapper holding them.
 */
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ErrorNumber.h"
#include "LoopbackPeer.h"
#include "Tethra/NetCommWrapper.h"
#include "messages/MessagePump.h"
#include "messages/RunStop.h"

using Automation::Ref;
using Platform::WaitUntil;
using Tethra::NetCommWrapper;

namespace {

// A client that records what it hears.
class Client : public Automation::Object, public Tethra::INetCommClient {
public:
    Ref<NetCommWrapper> NetComm() override { return wrapper; }
    void setNetComm(const Ref<NetCommWrapper>& value) override { wrapper = value; }
    // Each handler appends one line to heard, DataIn with the text it was given, so a test can
    // compare the whole order of calls.
    void Connected(int16_t&, std::string&) override { heard.push_back("Connected"); }
    void Receive() override { heard.push_back("Receive"); }
    void DataIn(std::string& text, bool&) override { heard.push_back("DataIn " + text); }
    void Disconnected(int16_t&, std::string&) override { heard.push_back("Disconnected"); }
    void Error(int16_t&, std::string&) override { heard.push_back("Error"); }
    void ReadyToSend() override { heard.push_back("ReadyToSend"); }

    Ref<NetCommWrapper> wrapper;
    std::vector<std::string> heard;
};

struct Stack {
    // bottom is added at once, while top is made but added only by a test that needs it; the close
    // tests pass 4096 on to the peer.
    explicit Stack(int receiveBuffer = 0) : peer(receiveBuffer) {
        bottom->wrapper = wrapper;
        top->wrapper = wrapper;
        wrapper->ClientAdd(bottom);
        wrapper->setRemoteHost("127.0.0.1");
        wrapper->setRemotePort(peer.port());
    }
    ~Stack() {
        // Removes top while two clients are on the stack, then bottom.
        while (wrapper->ClientCount() > 0)
            wrapper->ClientRemove(wrapper->ClientCount() == 2 ? top : bottom);
    }
    // Declared first, so it is destroyed last, after the wrapper and its clients.
    LoopbackPeer peer;
    Ref<NetCommWrapper> wrapper = Automation::New<NetCommWrapper>();
    Ref<Client> bottom = Automation::New<Client>();
    Ref<Client> top = Automation::New<Client>();
};

} // namespace

TEST(NetCommWrapper, OnlyTheTopClientHearsAndThePopGivesTheWrapperBack) {
    Stack stack;
    stack.wrapper->ClientAdd(stack.top);
    // Adding top takes the wrapper from bottom: bottom's reference is cleared while top is on the
    // stack.
    EXPECT_TRUE(stack.bottom->wrapper.isNothing());
    EXPECT_EQ(stack.wrapper->ClientCount(), 2);
    // A client already on the stack raises 457, and removing one that was never added raises 5;
    // neither changes the count.
    EXPECT_EQ(errorNumberOf([&] { stack.wrapper->ClientAdd(stack.top); }), 457);
    EXPECT_EQ(errorNumberOf([&] { stack.wrapper->ClientRemove(Automation::New<Client>()); }), 5);
    EXPECT_EQ(stack.wrapper->ClientCount(), 2);

    // Opening the link is heard by top alone, as Connected and then ReadyToSend.
    stack.wrapper->setConnected(true);
    EXPECT_EQ(stack.top->heard, (std::vector<std::string>{"Connected", "ReadyToSend"}));
    EXPECT_TRUE(stack.bottom->heard.empty());

    stack.wrapper->ClientRemove(stack.top);
    // Removing top gives the wrapper back to bottom, and top keeps its reference too.
    EXPECT_TRUE(stack.bottom->wrapper == stack.wrapper);
    EXPECT_TRUE(stack.top->wrapper == stack.wrapper);
    stack.peer.send("one");
    EXPECT_TRUE(WaitUntil([&] { return !stack.bottom->heard.empty(); }, 3000));
    // bottom, now on top, hears Receive; the three bytes wait in the buffer until InputStr takes
    // them all, and a second read finds it empty.
    EXPECT_EQ(stack.bottom->heard, (std::vector<std::string>{"Receive"}));
    EXPECT_EQ(stack.wrapper->InBufferCount(), 3);
    EXPECT_EQ(stack.wrapper->InputStr(), "one");
    EXPECT_EQ(stack.wrapper->InputStr(), "");
    EXPECT_TRUE(stack.wrapper->InputByte().empty());
    EXPECT_FALSE(stack.wrapper->Busy());
}

TEST(NetCommWrapper, DataInHandsOverEverythingBufferedWhenAsked) {
    Stack stack;
    stack.wrapper->setConnected(true);
    stack.peer.send("first");
    EXPECT_TRUE(WaitUntil([&] { return stack.wrapper->InBufferCount() == 5; }, 3000));
    // DataIn is switched on only after the first five bytes are buffered; the next arrival hands
    // over everything buffered, both sends in one text, and empties the buffer.
    stack.wrapper->setFireDataInEvents(true);
    stack.peer.send(" second");
    EXPECT_TRUE(WaitUntil([&] { return stack.bottom->heard.back().starts_with("DataIn"); }, 3000));
    EXPECT_EQ(stack.bottom->heard.back(), "DataIn first second");
    EXPECT_EQ(stack.wrapper->InBufferCount(), 0);

    stack.wrapper->setConnected(false);
    EXPECT_FALSE(stack.wrapper->Connected());
    // Closing the link ends the stream at the peer.
    EXPECT_TRUE(WaitUntil([&] { return stack.peer.sawEndOfStream(); }, 3000));
}

// Sends until the link's buffers are full: the peer has stopped reading.
void fillTheLink(Stack& stack) {
    stack.peer.setReading(false);
    const std::string block(10240, 'x');
    // Each pass queues a 10240-byte block and pumps the wrapper; the loop stops at the first pass
    // that raises.
    while (errorNumberOf([&] {
               stack.wrapper->setDataToSend(Automation::Variant(block));
               stack.wrapper->ProcessEvents();
           }) == 0) {
    }
}

TEST(NetCommWrapper, ACloseThatOutlivesItsLimitResetsALinkThePeerReadsNoMore) {
    // A FIN behind the queue would keep the peer waiting for bytes it never takes.
    Stack stack(4096);
    stack.wrapper->setConnected(true);
    fillTheLink(stack);
    auto started = std::chrono::steady_clock::now();
    stack.wrapper->setConnected(false);
    EXPECT_FALSE(stack.wrapper->Connected());
    // With the peer not reading, the close waits out DisconnectLimitMs before it gives up.
    EXPECT_GE(std::chrono::steady_clock::now() - started,
              std::chrono::milliseconds(NetCommWrapper::DisconnectLimitMs));
    stack.peer.setReading(true);
    EXPECT_TRUE(WaitUntil([&] { return stack.peer.sawReset() || stack.peer.sawEndOfStream(); }, 3000));
    // Once the peer reads again, it sees a reset and not the end of the stream.
    EXPECT_TRUE(stack.peer.sawReset());
}

TEST(NetCommWrapper, AStoppedRunWaitsForAPeerThatReadsButNotForOneThatIsGone) {
    // Runs twice: once with the peer still not reading after the stop, once with it reading again.
    for (const bool peerReads : {false, true}) {
        SCOPED_TRACE(peerReads ? "the peer reads again" : "the peer reads no more");
        Stack stack(4096);
        stack.wrapper->setConnected(true);
        fillTheLink(stack);
        Platform::RunStop::Request();
        stack.peer.setReading(peerReads);
        auto started = std::chrono::steady_clock::now();
        stack.wrapper->setConnected(false);
        const auto took = std::chrono::steady_clock::now() - started;
        // Cleared right after the close, before the next pass builds a new stack.
        Platform::RunStop::Clear();
        EXPECT_FALSE(stack.wrapper->Connected());
        // Not the close's ten seconds, nor a few: an Abort is heard within
        // a second or two, the closes of its links included.
        EXPECT_LT(took, std::chrono::seconds(2));
        stack.peer.setReading(true);
        EXPECT_TRUE(WaitUntil([&] { return stack.peer.sawReset() || stack.peer.sawEndOfStream(); }, 3000));
        // What the peer still reads reaches it whole, closed with FIN.
        EXPECT_EQ(stack.peer.sawReset(), !peerReads);
    }
}
