// The raw cat transfers over TCP and the break string that unblocks a printer.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include "Printer.h"
#include "SimClient.h"

using namespace PrinterSim;
using PrinterSim::Testing::SimClient;

namespace {

// The bytes that EndLine prints: CHR$(1), CHR$(2), the tag, CHR$(3), CHR$(4); BeginMarker is the
// same for the begin tag.
const QByteArray EndMarker = "\x01\x02<@END>\x03\x04";
const QByteArray BeginMarker = "\x01\x02<@BEGIN>\x03\x04";
const QByteArray EndLine = "\rPRINTCHR$(1)+CHR$(2)+\"<@END>\"+CHR$(3)+CHR$(4)\r";

// Each test gets a fresh printer with the 8.10 profile and the given faults, listening on
// loopback, with a client already connected; EXPECT rather than ASSERT lets the constructor carry
// on after a failure. printer is declared first, so it is built before the client and destroyed
// after it.
struct Started {
    explicit Started(const FaultPlan& faults = {})
        : printer(Profile::forVersion(QStringLiteral("8.10")), faults) {
        EXPECT_TRUE(printer.listen(QStringLiteral("127.0.0.1")));
        EXPECT_TRUE(client.connectTo(printer.port()));
    }
    Printer printer;
    SimClient client;
};

// Every byte value, the frame's control bytes and line ends included.
QByteArray sample(int size) {
    QByteArray data;
    // Since 7 is odd, i*7+1 runs through all 256 values in any 256 consecutive i: 0 gives 1, 1
    // gives 8, 37 gives 4. Sizes under 256 get only some of them.
    for (int i = 0; i < size; ++i)
        data += static_cast<char>((i * 7 + 1) % 256);
    return data;
}

} // namespace

TEST(RawTransfer, UploadWritesExactlyTheAnnouncedBytes) {
    // Size 0 checks an empty upload, 1 a single byte, 2049 a longer one; each size gets its own
    // printer.
    for (const int size : {0, 1, 2049}) {
        SCOPED_TRACE(size);
        Started s;
        const QByteArray data = sample(size);
        // The backslash escapes the space, so the file is stored as "c:my file.bin", as checked
        // below.
        s.client.send("\rRUN\"cat -S5 -" + QByteArray::number(size) + " >c:my\\ file.bin\r");
        s.client.send(data);
        s.client.send(EndLine);
        EXPECT_EQ(s.client.readUntil(EndMarker), EndMarker);
        // With the marker printed, the stored file equal to data shows cat took exactly size bytes
        // and left EndLine to run as a command.
        EXPECT_EQ(s.printer.files().value("c:my file.bin"), data);
    }
}

TEST(RawTransfer, UploadRefusals) {
    struct Case {
        QByteArray line;
        QByteArray sent;
        QByteArray answer;
        int atLeastMs;
    };
    // atLeastMs bounds how soon the answer may come: the -S1 time-out must not fire before 900 ms,
    // while the others have no lower bound.
    const Case cases[] = {
        // Silence longer than -S: the printer gives up and its command line is back.
        {"\rRUN\"cat -S1 -100 >c:part.bin\r", "0123456789", "Timer Expired\r\n", 900},
        // A destination that cannot be written: the bytes are read and dropped.
        {"\rRUN\"cat -S2 -5 >nodevice:x\r", "ABCDE", "Error in file name\r\n", 0},
        {"\rRUN\"cat -S2 -5 >rom:x\r", "ABCDE", "Error in file name\r\n", 0},
        {"\rRUN\"cat -S2 -5 >c:nodir/x\r", "ABCDE", "Error in file name\r\n", 0},
        {"\rRUN\"cat -S2 -0 >rom:x\r", "", "Error in file name\r\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        Started s;
        QElapsedTimer timer;
        timer.start();
        s.client.send(c.line);
        s.client.send(c.sent);
        // Each refusal ends in a single CRLF-terminated line, where readUntil stops.
        EXPECT_EQ(s.client.readUntil("\r\n", 3000), c.answer);
        EXPECT_GE(timer.elapsed(), c.atLeastMs);
        // A framed command answered afterwards shows the refused or timed-out upload left the
        // printer taking commands again.
        EXPECT_EQ(SimClient::replyText(s.client.command(1, "PRINT\"READY?\r")), "READY?\r\n");
        EXPECT_EQ(s.printer.files().size(), 2); // the two files of rom:
    }
}

// The bytes of a refused upload are read and dropped as they come, so that
// an announced size of any length takes no memory; an accepted one is held.
TEST(RawTransfer, ARefusedUploadKeepsNoneOfItsBytes) {
    // The upload announces 2 MiB but sends 1 MiB first, so the printer is checked while the
    // transfer is still open.
    const QByteArray half(1 << 20, 'x');
    for (const QByteArray destination : {"rom:x", "c:x"}) {
        SCOPED_TRACE(destination.toStdString());
        Started s;
        s.client.send("\rRUN\"cat -S5 -" + QByteArray::number(2 * half.size()) + " >" + destination + "\r");
        s.client.send(half);
        const bool refused = destination == "rom:x";
        if (refused) {
            EXPECT_EQ(s.client.readUntil("\r\n"), "Error in file name\r\n");
        }
        QElapsedTimer timer;
        timer.start();
        const qint64 expected = refused ? 0 : half.size();
        // The printer runs in its own thread, so its held count is polled every 5 ms for up to 3 s
        // rather than read once.
        while (s.printer.heldUploadBytes() != expected && timer.elapsed() < 3000)
            QThread::msleep(5);
        EXPECT_EQ(s.printer.heldUploadBytes(), expected);
        // The second half completes the announced size; only then does the framed command get its
        // answer and the accepted file exist.
        s.client.send(half);
        EXPECT_EQ(SimClient::replyText(s.client.command(1, "PRINT\"READY?\r")), "READY?\r\n");
        EXPECT_EQ(s.printer.files().contains("c:x"), !refused);
    }
}

TEST(RawTransfer, DownloadBetweenTheMarkers) {
    Started s;
    const QByteArray data = sample(5000);
    ASSERT_TRUE(s.printer.putFile("c:data.bin", data));
    // One command line prints the begin marker, runs cat -B and prints the end marker, so the
    // file's 5000 bytes must arrive unchanged between the two markers.
    s.client.send("\rPRINTCHR$(1)+CHR$(2)+\"<@BEGIN>\"+CHR$(3)+CHR$(4);:RUN\"cat -B c:data.bin\":PRINT "
                  "CHR$(1)+CHR$(2)+\"<@END>\"+CHR$(3)+CHR$(4);\r");
    EXPECT_EQ(s.client.readUntil(EndMarker), BeginMarker + data + EndMarker);
    s.client.send("\rRUN\"cat -B c:none.bin\r");
    EXPECT_EQ(s.client.readUntil("\r\n"), "cat: c:none.bin: File not found\r\n");
}

TEST(RawTransfer, TextToTheDisplay) {
    Started s;
    const QByteArray text = QByteArray("\x9b") + "2JRebooting        WAIT...";
    // cat takes exactly text.size() bytes for the console; what follows, a CR, a SOUND line and an
    // empty line, is run as commands that print nothing, so the reply text is empty.
    const QByteArray reply = s.client.command(1, "RUN\"cat -" + QByteArray::number(text.size()) +
                                                     " > console:\r" + text + "\rSOUND 1500,10\r\r");
    EXPECT_EQ(SimClient::replyText(reply), "");
    EXPECT_EQ(s.printer.display(), text);
}

TEST(BreakString, OnTheLinkOrPostedToThePrintServer) {
    for (const bool overHttp : {false, true}) {
        SCOPED_TRACE(overHttp);
        // With this fault the framed print gets nothing back within 300 ms; the break, sent either
        // way, lets a later command get its answer.
        Started s({*Fault::parse(QStringLiteral("hello-needs-break"))});
        ASSERT_TRUE(s.printer.listenHttp());
        s.client.send(SimClient::frame(1, "print \"hello\"\r"));
        EXPECT_EQ(s.client.readFor(300), "");
        if (overHttp) {
            QProcess curl;
            // curl posts the break text to the printer's HTTP port, throws the body away and
            // prints only the status code, which must be 200.
            curl.start(QStringLiteral("curl"),
                       {"-s", "-o", "/dev/null", "-w", "%{http_code}", "--data-binary", "BRK=<ESC>.<CR>",
                        "http://127.0.0.1:" + QString::number(s.printer.httpPort()) + "/rb/running"});
            ASSERT_TRUE(curl.waitForFinished(5000));
            EXPECT_EQ(curl.readAllStandardOutput(), "200");
        } else {
            // On the link itself the break is ESC, a dot and CR.
            s.client.send("\x1b.\r");
        }
        EXPECT_EQ(SimClient::replyText(s.client.command(2, "print \"hello\"\r")), "hello\r\n");
    }
}
