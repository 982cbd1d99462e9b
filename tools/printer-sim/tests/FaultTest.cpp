// Each named fault does what its name says, always or once and then recovers.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <sys/socket.h>

#include "Printer.h"
#include "SimClient.h"

using namespace PrinterSim;
using PrinterSim::Testing::SimClient;

namespace {

const QByteArray Eot(1, '\x04');
const QByteArray Hello = "PRINT\"HELLO\r\n";

Fault fault(const char* name) {
    const auto f = Fault::parse(QString::fromLatin1(name));
    EXPECT_TRUE(f.has_value()) << name;
    return f.value_or(Fault());
}

struct Started {
    explicit Started(const char* faultName,
                     const Profile& profile = Profile::forVersion(QStringLiteral("8.10")))
        : printer(profile, {fault(faultName)}) {
        EXPECT_TRUE(printer.listen(QStringLiteral("127.0.0.1")));
        EXPECT_TRUE(client.connectTo(printer.port()));
    }
    Printer printer;
    SimClient client;
};

// The reply that a printer without faults gives to the hello with this id.
QByteArray cleanReply(int id, bool startUp) {
    const QByteArray n = QByteArray::number(id).rightJustified(2, '0');
    return "\x01"
           "CMD" +
           n +
           "\x02HELLO\r\n\x03"
           "CMD" +
           n + "A205" + (startUp ? "1" : "0") +
           "\x1e\r\n\x1eRubric 8.10\x1e"
           "0\x1e"
           "admin\r\n\x04";
}

} // namespace

TEST(Faults, NamesRoundTrip) {
    for (const QString& name : Fault::names()) {
        const auto f = Fault::parse(name + "@250:once");
        ASSERT_TRUE(f.has_value()) << name.toStdString();
        EXPECT_EQ(Fault::nameOf(f->kind), name);
        EXPECT_EQ(f->param, 250);
        EXPECT_TRUE(f->once);
    }
    EXPECT_FALSE(Fault::parse(QStringLiteral("slow-reply")).has_value());
    EXPECT_FALSE(Fault::parse(QStringLiteral("delayed-reply@-4")).has_value());
}

// What the client reads for the first and the second hello, for faults that
// change the bytes of a reply.
TEST(Faults, ReplyBytes) {
    struct Case {
        const char* fault;
        QByteArray first;
        QByteArray second;
    };
    const Case cases[] = {
        {"garbage-before-reply:once", "#~garbage\x7f\xfe\r\n" + cleanReply(1, true), cleanReply(2, false)},
        {"stray-soh", "\x01xx" + cleanReply(1, true), "\x01xx" + cleanReply(2, false)},
        {"xoff-in-reply:once", QByteArray(cleanReply(1, true)).insert(7, '\x13'), cleanReply(2, false)},
        {"duplicate-reply:once", cleanReply(1, true) + cleanReply(1, true), cleanReply(2, false)},
        {"stale-reply", cleanReply(1, true), cleanReply(1, true) + cleanReply(2, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Started s(c.fault);
        s.client.send(SimClient::frame(1, Hello));
        EXPECT_EQ(s.client.readBytes(c.first.size()), c.first);
        // What the first hello brought beyond its own would lead the second's.
        s.client.send(SimClient::frame(2, Hello));
        EXPECT_EQ(s.client.readBytes(c.second.size()), c.second);
        EXPECT_EQ(s.client.readFor(100), "");
    }
}

// The simulator counts the delays of the faults in whole milliseconds of the
// wall clock: one may end a moment before the client's count of it has
// reached it. What comes at once has the whole delay as its margin.
TEST(Faults, DelayedReplyOnceThenOnTime) {
    constexpr int DelayMs = 700;
    Started s("delayed-reply@700:once");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(s.client.command(1, Hello), cleanReply(1, true));
    EXPECT_GE(timer.elapsed(), DelayMs - 2);
    timer.restart();
    EXPECT_EQ(s.client.command(2, Hello), cleanReply(2, false));
    EXPECT_LT(timer.elapsed(), DelayMs) << "not delayed again";
}

TEST(Faults, SplitReplyComesInTwoPieces) {
    constexpr int PauseMs = 300;
    Started s("split-reply@5");
    QElapsedTimer timer;
    timer.start();
    s.client.send(SimClient::frame(1, Hello));
    EXPECT_EQ(s.client.readBytes(5), cleanReply(1, true).left(5));
    // The first piece comes before the pause between them has passed, the second after.
    EXPECT_LT(timer.elapsed(), PauseMs);
    EXPECT_EQ(s.client.readUntil(Eot), cleanReply(1, true).mid(5));
    EXPECT_GE(timer.elapsed(), PauseMs - 2);
}

TEST(Faults, RepliesThatNeverEnd) {
    struct Case {
        const char* fault;
        QByteArray first;
    };
    const Case cases[] = {
        {"unfinished-reply@9:once", cleanReply(1, true).left(9)},
        {"no-reply:once", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Started s(c.fault);
        s.client.send(SimClient::frame(1, Hello));
        EXPECT_EQ(s.client.readBytes(c.first.size()), c.first);
        EXPECT_EQ(s.client.readFor(400), "");
        EXPECT_EQ(s.client.command(2, Hello), cleanReply(2, false));
    }
}

TEST(Faults, DroppedLinkMidReplyThenAcceptsAgain) {
    Started s("dropped-link@20:once");
    s.client.send(SimClient::frame(1, Hello));
    EXPECT_TRUE(s.client.waitClosed(2000));
    EXPECT_EQ(s.client.readFor(0), cleanReply(1, true).left(20));
    SimClient again;
    ASSERT_TRUE(again.connectTo(s.printer.port()));
    EXPECT_EQ(again.command(2, Hello), cleanReply(2, false));
    EXPECT_EQ(s.printer.connections(), 2);
}

TEST(Faults, HelloIgnoredUntilTheBreakString) {
    Started s("hello-needs-break");
    s.client.send(SimClient::frame(1, Hello));
    EXPECT_EQ(s.client.readFor(300), "");
    s.printer.breakReceived();
    EXPECT_EQ(s.client.command(2, Hello), cleanReply(2, true));
}

TEST(Faults, TheRecordedInputHoldsTheBreakBytesAsTheyArrived) {
    Started s("hello-needs-break");
    s.printer.recordInput(true);
    const QByteArray breakBytes("\x1b.\r", 3);
    s.client.send("ignored" + breakBytes);
    const QByteArray hello = SimClient::frame(2, Hello);
    EXPECT_EQ(s.client.command(2, Hello), cleanReply(2, true));
    EXPECT_EQ(s.printer.receivedBytes(), "ignored" + breakBytes + hello);
    s.printer.recordInput(false);
    s.client.command(3, Hello);
    EXPECT_EQ(s.printer.receivedBytes().size(), 10 + hello.size());
}

TEST(Faults, RebootClosesTheLinkAndComesBack) {
    struct Case {
        const char* fault;
        int awayAtLeastMs;
    };
    // The plain reboot of the profile takes 1500 ms; the slow one the fault's time.
    const Case cases[] = {{"delayed-reply@0", 1400}, {"slow-reboot@3000:once", 2900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Started s(c.fault);
        EXPECT_EQ(s.client.command(1, Hello), cleanReply(1, true));
        QElapsedTimer timer;
        timer.start();
        s.client.send("\rREBOOT\r");
        EXPECT_TRUE(s.client.waitClosed(1000));
        EXPECT_TRUE(s.printer.rebooting());
        // A client that connects while the printer is away is served once it is back.
        SimClient again;
        ASSERT_TRUE(again.connectTo(s.printer.port()));
        const QByteArray reply = again.command(2, Hello, 6000);
        EXPECT_GE(timer.elapsed(), c.awayAtLeastMs);
        EXPECT_EQ(reply, cleanReply(2, true));
    }
}

TEST(Faults, AStalledOrSlowCatLeavesTheHostsBytesWithTheHost) {
    Profile roomy = Profile::forVersion(QStringLiteral("8.10"));
    roomy.flashKb = 65536;
    Started s("stalled-read@1000:once", roomy);
    // More than the socket buffers of both ends take.
    const QByteArray data(32 << 20, 'd');
    s.client.send("RUN\"cat -S1 -" + QByteArray::number(data.size()) + " >c:big.bin\r" + data);
    // The cat took its bytes and reads no more: the host's bytes stay with
    // the host, and past the cat's own time-out nothing is said.
    EXPECT_EQ(s.client.readFor(1500), "");
    EXPECT_EQ(s.printer.heldUploadBytes(), 1000);
    EXPECT_GT(s.client.socket().bytesToWrite(), 0);
    // The link's end ends the cat; the next host finds the command line. A
    // close would wait behind the unread bytes: the host resets the link.
    const linger reset{1, 0};
    ::setsockopt(static_cast<int>(s.client.socket().socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset,
                 sizeof reset);
    s.client.socket().abort();
    SimClient again;
    ASSERT_TRUE(again.connectTo(s.printer.port()));
    EXPECT_TRUE(again.command(1, Hello).contains("Rubric 8.10"));
    EXPECT_FALSE(s.printer.files().contains("c:big.bin"));
    // Spent: the next cat reads all.
    again.send("RUN\"cat -S1 -3 >c:small.bin\rabc");
    EXPECT_TRUE(again.command(2, Hello).contains("Rubric 8.10"));
    EXPECT_EQ(s.printer.files().value("c:small.bin"), "abc");

    // A slow cat takes the link's bytes at its pace. Unlike a stalled one it
    // reads on from the next host when the link is reset: what that host
    // sends is file data until the cat's own time-out.
    Started slow("slow-read@200000", roomy);
    slow.client.send("RUN\"cat -S1 -" + QByteArray::number(data.size()) + " >c:big.bin\r" + data);
    EXPECT_EQ(slow.client.readFor(500), "");
    EXPECT_GT(slow.printer.heldUploadBytes(), 0);
    EXPECT_LT(slow.printer.heldUploadBytes(), data.size() / 2);
    EXPECT_GT(slow.client.socket().bytesToWrite(), 0);
    ::setsockopt(static_cast<int>(slow.client.socket().socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset,
                 sizeof reset);
    slow.client.socket().abort();
    SimClient next;
    ASSERT_TRUE(next.connectTo(slow.printer.port()));
    next.send(SimClient::frame(1, Hello));
    const QByteArray expired = next.readUntil("Timer Expired", 5000);
    EXPECT_FALSE(expired.contains("HELLO")) << expired.toStdString();
    EXPECT_TRUE(expired.endsWith("Timer Expired")) << expired.toStdString();
    EXPECT_TRUE(next.command(2, Hello).contains("Rubric 8.10"));
    EXPECT_FALSE(slow.printer.files().contains("c:big.bin"));
    // Read to its end, a slow upload is stored whole, and the command line
    // follows it.
    const QByteArray small = QByteArray(300000, 's');
    next.send("RUN\"cat -S1 -" + QByteArray::number(small.size()) + " >c:slow.bin\r" + small);
    EXPECT_TRUE(next.command(3, Hello, 10000).contains("Rubric 8.10"));
    EXPECT_EQ(slow.printer.files().value("c:slow.bin"), small);
}
