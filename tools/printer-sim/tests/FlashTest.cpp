// What a firmware upgrade meets in the printer: flakef and its record, the
// display's history, tmp: room that the image buffer gives up, and presets.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "Printer.h"
#include "SimClient.h"

using namespace PrinterSim;
using PrinterSim::Testing::SimClient;

namespace {

// A printer listening on loopback with one client already connected; `id` numbers the framed
// commands, so each test's ids must rise in step with what it sends.
struct Started {
    explicit Started(const Profile& profile, const FaultPlan& faults = {}) : printer(profile, faults) {
        EXPECT_TRUE(printer.listen(QStringLiteral("127.0.0.1")));
        EXPECT_TRUE(client.connectTo(printer.port()));
    }
    // Sends the command under the next id (the first call uses 1) and keeps only the text of the
    // reply, without its frame.
    QByteArray text(const QByteArray& command) { return SimClient::replyText(client.command(++id, command)); }
    // The "N bytes free" of a FILES listing.
    qint64 free(const QByteArray& device) {
        // Reads the first word of the listing line that holds "bytes free"; -1 when the listing
        // has no such line, which makes the test's comparison fail.
        for (const QByteArray& line : text("FILES \"" + device + "\r").split('\n'))
            if (line.contains("bytes free"))
                return line.trimmed().split(' ').first().toLongLong();
        return -1;
    }
    Printer printer;
    SimClient client;
    int id = 0;
};

Profile version(const char* v) {
    return Profile::forVersion(QString::fromLatin1(v));
}

} // namespace

TEST(Flash, FlakefIsRecordedAcrossTheRebootThatEmptiesTmp) {
    Started s(version("8.10"));
    // The length 18 is given so the NUL, 0x01 and 0xff bytes stay in the kernel; the stored copy
    // must match it byte for byte.
    const QByteArray kernel("@(#)KERN\0\x01\xff kernel", 18);
    ASSERT_TRUE(s.printer.putFile("tmp:KERNEL.BIN", kernel));
    EXPECT_EQ(s.text("RUN\"flakef tmp:KERNEL.BIN\r"), "flakef: tmp:KERNEL.BIN stored\r\n");
    // A missing file gets its own message and adds nothing to the record, which is why exactly one
    // kernel is expected after the reboot.
    EXPECT_EQ(s.text("RUN\"flakef tmp:NONE.BIN\r"), "flakef: tmp:NONE.BIN: File not found\r\n");
    s.client.send("\rREBOOT\r");
    EXPECT_TRUE(s.client.waitClosed(1000));
    SimClient again;
    ASSERT_TRUE(again.connectTo(s.printer.port()));
    // The hello, allowed 6000 ms, can only be answered once the printer is back, so the checks
    // below see it after the reboot: tmp: emptied, the record kept.
    again.command(1, "PRINT\"HELLO\r", 6000);
    EXPECT_FALSE(s.printer.files().contains("tmp:KERNEL.BIN"));
    const auto stored = s.printer.storedKernels();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].path, "tmp:KERNEL.BIN");
    EXPECT_EQ(stored[0].data, kernel);
}

TEST(Flash, FlakefFailsWhenAskedThenRecovers) {
    Started s(version("8.10"), {*Fault::parse(QStringLiteral("flakef-fails:once"))});
    ASSERT_TRUE(s.printer.putFile("tmp:KERNEL.BIN", "kernel"));
    const QByteArray reply = s.client.command(++s.id, "RUN\"flakef tmp:KERNEL.BIN\r");
    EXPECT_EQ(SimClient::replyText(reply), "Error 44: Device full\r\n");
    // The fault shows both in the reply's text and as "1" in the trailer's fourth field, and
    // nothing is recorded.
    EXPECT_EQ(SimClient::trailer(reply).value(3), "1");
    EXPECT_TRUE(s.printer.storedKernels().isEmpty());
    // The fault was "once": the retry of the same file succeeds.
    EXPECT_EQ(s.text("RUN\"flakef tmp:KERNEL.BIN\r"), "flakef: tmp:KERNEL.BIN stored\r\n");
    EXPECT_EQ(s.printer.storedKernels().size(), 1);
}

TEST(Flash, SlowFlakefShowsTheHeadOfItsReplyAtOnceAndMayTrickleTheRest) {
    constexpr int FlashMs = 700;
    Started s(version("8.10"), {*Fault::parse(QStringLiteral("slow-flakef@700:once"))});
    ASSERT_TRUE(s.printer.putFile("tmp:KERNEL.BIN", "kernel"));
    QElapsedTimer timer;
    timer.start();
    s.client.send(SimClient::frame(1, "RUN\"flakef tmp:KERNEL.BIN\r"));
    // The head is "\x01CMD01\x02" for id 1.
    EXPECT_EQ(s.client.readUntil("\x02"), "\x01"
                                          "CMD01\x02");
    EXPECT_LT(timer.elapsed(), FlashMs) << "the head comes before the flash's time";
    // The rest, from the text through ETX to EOT, waits for the flash's time.
    EXPECT_TRUE(s.client.readUntil("\x04").startsWith("flakef: tmp:KERNEL.BIN stored\r\n\x03"));
    // The simulator counts whole milliseconds of the wall clock: the rest
    // may come a moment before the client's count has reached the flash's time.
    EXPECT_GE(timer.elapsed(), FlashMs - 2);
    // Once: the next one answers without the flash's time.
    timer.restart();
    EXPECT_EQ(s.text("RUN\"flakef tmp:KERNEL.BIN\r"), "flakef: tmp:KERNEL.BIN stored\r\n");
    EXPECT_LT(timer.elapsed(), FlashMs);

    // Trickling: the rest leaves a byte at a time over the flash's time.
    s.printer.addFault(*Fault::parse(QStringLiteral("trickling-flakef@700:once")));
    timer.restart();
    s.client.send(SimClient::frame(++s.id, "RUN\"flakef tmp:KERNEL.BIN\r"));
    EXPECT_TRUE(s.client.readUntil("\x02").endsWith("\x02"));
    // Reading up to "f" takes the first byte of the text alone, which must come before half the
    // flash's time.
    EXPECT_EQ(s.client.readUntil("f"), "f");
    EXPECT_LT(timer.elapsed(), FlashMs / 2) << "the rest's first byte comes long before its end";
    EXPECT_TRUE(s.client.readUntil("\x04").startsWith("lakef: tmp:KERNEL.BIN stored\r\n\x03"));
    EXPECT_GE(timer.elapsed(), FlashMs - 2);
}

TEST(Flash, DisplayHistoryKeepsEveryTextInOrder) {
    Started s(version("8.10"));
    // "cat -5" takes the five bytes "first" as display text; the line after it is a command again.
    s.text("RUN\"cat -5 > console:\rfirst\rSOUND 1000,5\r");
    s.text("OPEN\"CONSOLE:\"FOR OUTPUT AS 10956:PRINT#10956,\"second\";\rCLOSE10956\r");
    s.text("RUN\"cat -5 > console:\rthird\r");
    // Text from cat and from PRINT# to an opened CONSOLE: land in the same history; display() is
    // only the latest.
    EXPECT_EQ(s.printer.displayHistory(), (QList<QByteArray>{"first", "second", "third"}));
    EXPECT_EQ(s.printer.display(), "third");
    // The raw text is no received line; the command around it is.
    EXPECT_FALSE(s.printer.receivedLines().contains("first"));
    EXPECT_TRUE(s.printer.receivedLines().contains("SOUND 1000,5"));
}

TEST(Flash, TmpTakesTheImageBufferThatASmallerMediaSizeGivesUp) {
    Profile profile = version("8.10");
    profile.ramKb = 64;
    Started s(profile);
    EXPECT_EQ(s.free("tmp:"), 16384);
    s.text("SETUP\"MEDIA,MEDIA SIZE,WIDTH,1\r");
    // The image buffer is width * length / 8 bytes: 832 x 1200 gives 124800, width 1 gives 150, so
    // tmp: gains 124800 - 150 = 124650.
    EXPECT_EQ(s.free("tmp:"), 16384 + 832 * 1200 / 8 - 1200 / 8);
    s.text("SETUP\"MEDIA,MEDIA SIZE,LENGTH,1\r");
    // At 1 x 1 the buffer is 1 / 8 = 0 bytes in integer division, so tmp: gains the whole 124800.
    EXPECT_EQ(s.free("tmp:"), 16384 + 832 * 1200 / 8);
    ASSERT_TRUE(s.printer.putFile("tmp:BIG.BIN", QByteArray(100000, 'k')));
    // Put back, the media size takes its memory again; tmp: then has no room left.
    s.text("SETUP\"MEDIA,MEDIA SIZE,WIDTH,832\rSETUP\"MEDIA,MEDIA SIZE,LENGTH,1200\r");
    // With 100000 bytes in tmp: the buffer's return leaves less than nothing; the free count shows
    // 0, not a negative number.
    EXPECT_EQ(s.free("tmp:"), 0);
    // c: stays at 16384 * 1024 * 3 / 4 = 12582912 bytes whatever the media size.
    EXPECT_EQ(s.free("c:"), 16384 * 1024 * 3 / 4);
}

TEST(Flash, PresetReceiveBufferAndUpgradeUsers) {
    Profile profile = version("7.40");
    profile.recBuf = 300;
    Started old(profile);
    EXPECT_EQ(old.text("SETUP GET\"prt\",\"SER-COM,UART1,REC BUF\",QQVS0$:PRINT QQVS0$;\r"), "300");
    // The preset is read on UART1 through the interpreter and on UART3 through the printer, so it
    // applies to more than one port.
    EXPECT_EQ(old.printer.setupValue("SER-COM,UART3,REC BUF"), "300");
    profile = version("8.10");
    profile.upgradeUsers = "admin,service";
    Started s(profile);
    EXPECT_EQ(s.text("RUN\"restr -a upgrade\r"), "admin,service\r\n");
}
