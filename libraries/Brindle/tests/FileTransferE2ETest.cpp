// Files moved through a Printer to and from the simulated printer over TCP.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include "Brindle/FileTransfer.h"
#include "Brindle/ProtocolHandler.h"
#include "Brindle/RAWTransfer.h"
#include "CancelOnceMoving.h"
#include "ErrorNumber.h"
#include "SimulatedPrinterBench.h"

using namespace Brindle;
using Automation::Ref;

namespace {

using Bench = SimulatedPrinterBench;

QByteArray stored(const Bench& bench, const char* path) {
    return bench.sim.files().value(path);
}

} // namespace

TEST(FileTransferE2E, FilesGoAndComeBackByteExact) {
    PrinterSim::Profile roomy = PrinterSim::Profile::forVersion(QStringLiteral("8.10"));
    roomy.flashKb = 65536;
    Bench bench(roomy, {}, Bench::Link::Tcp);
    for (size_t size : {0, 1, 2047, 2048, 2049, 300000, 8 << 20}) {
        std::string data = filePattern(size);
        bench.printer->FileUpload(bench.pc.write("up.bin", data), "c:data.bin");
        EXPECT_TRUE(stored(bench, "c:data.bin") == QByteArray::fromStdString(data)) << size;
        EXPECT_EQ(bench.printer->GetFileSize("c:data.bin"), static_cast<int32_t>(size));

        // The PC file is replaced whole, a longer old one leaving no tail.
        std::string target = bench.pc.write("down.bin", std::string(size + 10, 'x'));
        bench.printer->FileDownload("c:data.bin", target);
        EXPECT_TRUE(TempFolder::read(target) == data) << size;
    }
    // The old printer file was removed before each new one was sent.
    EXPECT_TRUE(bench.received("RUN\"rm c:data.bin"));
}

TEST(FileTransferE2E, UploadDataToFileLeavesNoTemporaryFile) {
    Bench bench("8.10");
    TemporaryFolderWatch temporary;
    bench.printer->UploadDataToFile(std::string("LAYOUT\r\n\0\xff", 10), "c:my layout.txt");
    EXPECT_TRUE(stored(bench, "c:my layout.txt") == QByteArray("LAYOUT\r\n\0\xff", 10));
    EXPECT_TRUE(bench.received("RUN\"cat -S2 -10 >c:my\\ layout.txt"));
    EXPECT_THAT(temporary.added(), testing::IsEmpty());
}

TEST(FileTransferE2E, AnAbortDuringAnUploadEndsItWithThePrinterBackAtItsCommandLine) {
    // Larger than the socket buffers of both ends, so that a printer that
    // stops reading stops the upload's sending.
    const std::string data = filePattern(16 << 20);
    constexpr qint64 StallAt = 1 << 20;
    // A printer whose cat stops reading, one that reads as fast as loopback
    // takes the bytes, and one behind a print server's slow link: the cat of
    // the last two reads on from the next link until its own time-out. A
    // printer that answers nothing more after the Abort is asked a bounded
    // number of times, and the error tells that it did not come back.
    for (const char* fault : {"stalled-read@1048576", "", "slow-read@2000000", "slow-read@2000000 silent"}) {
        SCOPED_TRACE(fault);
        const bool stalls = QByteArray(fault).startsWith("stalled");
        const bool silent = QByteArray(fault).endsWith("silent");
        PrinterSim::Profile roomy = PrinterSim::Profile::forVersion(QStringLiteral("8.10"));
        roomy.flashKb = 65536;
        Bench bench(roomy, {}, Bench::Link::Tcp);
        if (*fault)
            bench.sim.addFault(*PrinterSim::Fault::parse(QString::fromLatin1(fault).section(' ', 0, 0)));
        auto receiver = Automation::New<CancelOnceMoving>();
        Ref<Gaugely::Progress> progress;
        // A printer that stops reading: Abort once the upload has stopped
        // sending (nothing went out since the last report).
        int32_t lastSent = -1;
        int32_t sentAtCancel = -1;
        if (stalls)
            receiver->when = [&] {
                const bool still = progress->SubValue() == std::exchange(lastSent, progress->SubValue());
                return still && bench.sim.heldUploadBytes() == StallAt;
            };
        else
            receiver->when = [&] {
                sentAtCancel = progress->SubValue();
                if (bench.sim.heldUploadBytes() == 0)
                    return false;
                if (silent)
                    bench.sim.addFault(*PrinterSim::Fault::parse("no-reply"));
                return true;
            };
        // A printer that reads takes the whole file over loopback within a
        // few of the usual 20 ms reports: it is asked at every millisecond.
        progress = CancelOnceMoving::progressFor(data.size(), receiver, 1);
        const std::string source = bench.pc.write("big.bin", data);
        auto error = raisedError([&] { bench.printer->FileUpload(source, "c:big.bin", progress); });
        ASSERT_TRUE(receiver->cancelled.isValid());
        if (!stalls) {
            ASSERT_LT(sentAtCancel, static_cast<int32_t>(data.size()))
                << "the abort came after the last block";
        }
        const int64_t took = receiver->cancelled.elapsed();
        EXPECT_EQ(error.Number(), 113);
        EXPECT_EQ(error.Description().find(FileTransfer::NotBackText) == std::string::npos, !silent)
            << error.Description();
        const int32_t restore = bench.printer->RawTransferUploadRestoreTimeout();
        const int32_t catTimeout = bench.printer->RawTransferUploadCancelCatTimeout();
        if (silent) {
            // Every question waited for the printer's cat to give up after it.
            EXPECT_GE(took, FileTransfer::RecoveryQuestions * (restore + catTimeout));
            EXPECT_LT(took, FileTransfer::RecoveryQuestions * (restore + catTimeout) + 2 * restore);
            // The first went to the cat as file data; the rest reached a
            // command line that answered nothing.
            EXPECT_EQ(bench.count("PRINT\"READY?"), FileTransfer::RecoveryQuestions - 1);
            continue;
        }
        if (stalls) {
            // The stalled cat ended with its reset link: the command line
            // answers the first question, and no settling wait follows.
            EXPECT_LT(took, restore);
        } else {
            // The first question went to the cat as data, the cat ran into
            // its time-out, and the second question found the command line.
            EXPECT_GE(took, catTimeout);
            EXPECT_LT(took, catTimeout + 2 * restore);
        }
        // The stream stopped there, the link is left as the upload found
        // it, and the printer listens.
        EXPECT_FALSE(bench.printer->Connection()->PortOpen());
        EXPECT_LT(progress->SubValue(), static_cast<int32_t>(data.size()));
        EXPECT_FALSE(bench.sim.files().contains("c:big.bin"));
        QElapsedTimer next;
        next.start();
        EXPECT_THAT(bench.printer->Command("PRINT\"HELLO\r"), testing::HasSubstr("HELLO"));
        EXPECT_LT(next.elapsed(), restore);
    }
    {
        // A small file that the socket buffers take whole, to a printer that
        // stops reading at once: without an Abort, the upload keeps its idle
        // time-out, and no wait for the printer's cat or command line follows.
        Bench bench("8.10", {*PrinterSim::Fault::parse("stalled-read@1")});
        const std::string source = bench.pc.write("small.prg", filePattern(3000));
        QElapsedTimer upload;
        upload.start();
        EXPECT_EQ(errorNumberOf([&] { bench.printer->FileUpload(source, "c:small.prg"); }), 120);
        EXPECT_LT(upload.elapsed(), RAWTransfer::DefaultIdleTimeoutMs + 1500);
        EXPECT_FALSE(bench.sim.files().contains("c:small.prg"));
    }
}

TEST(FileTransferE2E, RoomCheckAtItsBoundary) {
    // 7.40 has 3 MiB of c:, so the files stay small.
    Bench bench("7.40");
    ASSERT_TRUE(bench.sim.putFile("c:old.bin", QByteArray(5000, 'o')));
    int64_t free = bench.printer->GetBytesFree("c:");
    auto upload = [&](int64_t size) {
        return errorNumberOf([&] {
            bench.printer->FileUpload(bench.pc.write("big.bin", std::string(static_cast<size_t>(size), 'b')),
                                      "c:old.bin");
        });
    };
    auto error = raisedError([&] {
        bench.printer->FileUpload(bench.pc.write("big.bin", std::string(free + 5000 + 3072, 'b')),
                                  "c:old.bin");
    });
    EXPECT_EQ(error.Number(), 124);
    EXPECT_EQ(error.Source(),
              "Filetransfer:Upload method>Filetransfer:Upload method>Printer:FileUpload Method");
    // Nothing was removed or sent.
    EXPECT_EQ(stored(bench, "c:old.bin").size(), 5000);
    EXPECT_FALSE(bench.received("RUN\"rm c:old.bin"));
    // One byte less passes the check: the old file goes and the upload starts.
    upload(free + 5000 + 3071);
    EXPECT_TRUE(bench.received("RUN\"rm c:old.bin"));
    EXPECT_EQ(upload(1000), 0);
    EXPECT_EQ(stored(bench, "c:old.bin").size(), 1000);
}

TEST(FileTransferE2E, FailuresLeaveThePcFileAndReportClearly) {
    Bench bench("8.10");
    std::string kept = bench.pc.write("kept.bin", "the old contents");
    // A printer file that is not there.
    auto error = raisedError([&] { bench.printer->FileDownload("c:missing.bin", kept); });
    EXPECT_EQ(error.Number(), 122);
    EXPECT_EQ(error.Description(), "The file was not found on the printer. File: \"c:missing.bin\"");
    EXPECT_EQ(TempFolder::read(kept), "the old contents");
    // A PC file that is not there.
    error = raisedError([&] { bench.printer->FileUpload(bench.pc / "absent.bin", "c:x.bin"); });
    EXPECT_EQ(error.Number(), 53);
    EXPECT_EQ(error.Description(), "File not found: \"" + (bench.pc / "absent.bin") + "\"");
    // A PC folder that is not there is found before the printer is asked for anything.
    int lines = static_cast<int>(bench.sim.receivedLines().size());
    error = raisedError([&] { bench.printer->FileDownload("c:x.bin", bench.pc / "none/x.bin"); });
    EXPECT_EQ(error.Number(), 76);
    EXPECT_EQ(error.Description(), "Path not found: \"" + (bench.pc / "none") + "\"");
    EXPECT_EQ(bench.sim.receivedLines().size(), lines);
    // A name that would break out of the command text is refused before anything is sent.
    EXPECT_EQ(errorNumberOf([&] { bench.printer->FileUpload(kept, "c:x\"\rKILL\"c:y"); }), 101);
    EXPECT_EQ(errorNumberOf([&] { bench.printer->KillFile("c:a\"b"); }), 101);
    EXPECT_EQ(bench.sim.receivedLines().size(), lines);
    // A read-only device: the printer's cat names the file.
    error = raisedError([&] { bench.printer->FileUpload(kept, "rom:x.bin"); });
    EXPECT_EQ(error.Number(), 128);
    EXPECT_EQ(error.Source(),
              "Transfer:FileUploadNet Method>Filetransfer:Upload method>Printer:FileUpload Method");
    // The printer answers commands again afterwards.
    EXPECT_TRUE(bench.printer->IsImmediateMode());

    // The check whether the file is already there: a printer whose program
    // ends during it (its link reset, its serial line gone), or one that
    // hangs in the middle of its answer, ends the upload with that error,
    // and nothing more is sent. (A file that is not there lets every other
    // upload of these tests go on.)
    struct Case {
        const char* fault;
        Bench::Link link;
        int32_t number;
    };
    for (const Case& c : {Case{"delayed-reply@3000:once", Bench::Link::Tcp, 108},
                          Case{"delayed-reply@3000:once", Bench::Link::Serial, 8012},
                          Case{"unfinished-reply:once", Bench::Link::Tcp, 120}}) {
        SCOPED_TRACE(c.number);
        Bench checked(PrinterSim::Profile::forVersion(QStringLiteral("8.10")), {}, c.link);
        ASSERT_EQ(checked.printer->RubricVersion(), "8.10");
        const std::string file = checked.pc.write("new.bin", "new contents");
        checked.sim.addFault(*PrinterSim::Fault::parse(QString::fromLatin1(c.fault)));
        // The program ends while the answer is held back.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (checked.received("RUN\"ll -a c:new.bin")) {
                watch.stop();
                checked.sim.endProgram();
            }
        });
        if (c.number != 120)
            watch.start(10);
        QElapsedTimer took;
        took.start();
        error = raisedError([&] { checked.printer->FileUpload(file, "c:new.bin"); });
        EXPECT_EQ(error.Number(), c.number) << error.Description();
        EXPECT_TRUE(c.number != 8012 || error.Description().starts_with("The line of COM1 is down ("))
            << error.Description();
        // A begun answer that hangs is not waited for as long as other replies.
        EXPECT_LT(took.elapsed(), Brindle::ProtocolHandler::DefaultSilenceLimitMs / 5);
        EXPECT_TRUE(checked.received("RUN\"ll -a c:new.bin"));
        EXPECT_FALSE(checked.received("FILES \"c:"));
        EXPECT_FALSE(checked.sim.files().contains("c:new.bin"));
    }
}

TEST(FileTransferE2E, NetworkTransferNeedsFirmwareWithCatMarkers) {
    for (const char* version : {"7.00", "7.30", "6.50"}) {
        Bench bench(version);
        std::string file = bench.pc.write("f.bin", "abc");
        auto error = raisedError([&] { bench.printer->FileUpload(file, "c:f.bin"); });
        EXPECT_EQ(error.Number(), 201) << version;
        EXPECT_EQ(error.Source(),
                  "Filetransfer:Upload method>Filetransfer:Upload method>Printer:FileUpload Method");
        error = raisedError([&] { bench.printer->FileDownload("c:f.bin", file); });
        EXPECT_EQ(error.Number(), 201) << version;
        EXPECT_EQ(error.Source(),
                  "Filetransfer:Download method>FileTransfer:Download Method>Printer:FileDownload Method");
    }
    for (const char* version : {"7.32", "8.00", "10.00"}) {
        Bench bench(version);
        bench.printer->FileUpload(bench.pc.write("f.bin", "abc"), "c:f.bin");
        EXPECT_EQ(stored(bench, "c:f.bin"), "abc") << version;
    }
}

TEST(FileTransferE2E, FontsAndImagesAreInstalledAfterTheirUpload) {
    Bench bench("8.10");
    bench.printer->FileUpload(bench.pc.write("logo.pcx", std::string("\x0a\x05\x01\x01pcx data", 12)),
                              "c:my logo.pcx");
    EXPECT_TRUE(bench.received("RUN\"install c:my\\ logo.pcx"));
    bench.printer->FileUpload(bench.pc.write("notes.txt", "plain text"), "c:notes.txt");
    EXPECT_FALSE(bench.received("RUN\"install c:notes.txt"));
}

TEST(FileTransferE2E, CatTimeoutIsWholeSecondsAndNeverBelowTwo) {
    Bench bench("8.10");
    EXPECT_EQ(bench.printer->RawTransferUploadCancelCatTimeout(), 2000);
    EXPECT_EQ(bench.printer->RawTransferUploadRestoreTimeout(), 1000);
    struct Case {
        int32_t set, readBack;
        const char* line;
    };
    for (const Case& c :
         {Case{500, 2000, "RUN\"cat -S2 -3 >c:t.bin"}, Case{2500, 2500, "RUN\"cat -S2 -3 >c:t.bin"},
          Case{3500, 3500, "RUN\"cat -S4 -3 >c:t.bin"}}) {
        bench.printer->setRawTransferUploadCancelCatTimeout(c.set);
        bench.printer->FileUpload(bench.pc.write("t.bin", "abc"), "c:t.bin");
        EXPECT_EQ(bench.printer->RawTransferUploadCancelCatTimeout(), c.readBack) << c.set;
        EXPECT_TRUE(bench.received(c.line)) << c.set;
    }
}

TEST(FileTransferE2E, FileSystemMembersOnEveryCommandDialect) {
    struct Case {
        const char* version;
        const char* device;
    };
    for (const Case& c : {Case{"8.10", "c:"}, Case{"7.40", "c:"}, Case{"6.50", "ram:"}}) {
        Bench bench(c.version);
        const std::string file = std::string(c.device) + "report.txt";
        const std::string copy = std::string(c.device) + "copy.txt";
        ASSERT_TRUE(bench.sim.putFile(QByteArray::fromStdString(file), QByteArray(1234, 'r')));
        EXPECT_EQ(bench.printer->GetFileSize(file), 1234) << c.version;
        EXPECT_EQ(errorNumberOf([&] { bench.printer->GetFileSize(std::string(c.device) + "none.txt"); }), 122)
            << c.version;

        bench.printer->CopyFile(file, copy);
        EXPECT_EQ(bench.sim.files().value(QByteArray::fromStdString(copy)).size(), 1234) << c.version;
        std::string listing = bench.printer->GetFiles(c.device);
        EXPECT_NE(listing.find("copy.txt"), std::string::npos) << c.version << listing;
        EXPECT_NE(listing.find("report.txt"), std::string::npos) << c.version << listing;

        bench.printer->KillFile(copy);
        EXPECT_FALSE(bench.sim.files().contains(QByteArray::fromStdString(copy))) << c.version;
    }
    Bench bench("8.10");
    bench.printer->MakeDir("c:fonts dir");
    ASSERT_TRUE(bench.sim.putFile("c:fonts dir/a.ttf", "font"));
    EXPECT_NE(bench.printer->GetFiles("c:fonts dir").find("a.ttf"), std::string::npos);
    bench.printer->KillDir("c:fonts dir");
    EXPECT_FALSE(bench.sim.files().contains("c:fonts dir/a.ttf"));
    EXPECT_EQ(bench.printer->GetFiles("c:").find("fonts"), std::string::npos);
}
