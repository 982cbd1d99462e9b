// The firmware loader against the simulated printer on loopback TCP.
#include "Flashmount/RBFirmwareLoader.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include "ErrorNumber.h"
#include "FlashBench.h"
#include "errors/ErrorTextProvider.h"
#include "messages/MessagePump.h"
#include "seams/Seams.h"

using namespace FlashTesting;
using Automation::Ref;
using Platform::ErrorTextProvider;

namespace {

const char* const FlashSource = "RBFirmwareLoader:Flash Method";
const std::string RaisedInFlash = std::string(FlashSource) + ">" + FlashSource;

PrinterSim::Profile profileOf(const char* version) {
    return PrinterSim::Profile::forVersion(QString::fromLatin1(version));
}

// Nothing of an upgrade reached the printer.
void expectNothingWritten(const FlashBench& bench) {
    EXPECT_FALSE(bench.received("FORMAT \"tmp:\""));
    EXPECT_FALSE(bench.receivedStartingWith("RUN\"cat"));
    EXPECT_TRUE(bench.sim.displayHistory().isEmpty());
    EXPECT_FALSE(bench.received("LED 0 OFF"));
}

// The connection is open exactly once more: one close ends it.
void expectOpenedOnce(const FlashBench& bench) {
    EXPECT_TRUE(bench.connection->PortOpen());
    bench.connection->setPortOpen(false);
    EXPECT_FALSE(bench.connection->PortOpen());
}

} // namespace

TEST(RBFirmwareLoader, FlashOverTcpStoresTheKernelAndReboots) {
    FlashBench bench("8.10");
    const std::string image = kernelImage("Rubric 8.20 (compressed)", 20000);
    bench.load(image);
    EXPECT_TRUE(bench.loader->ValidFirmware());
    EXPECT_EQ(bench.loader->KernelID(), "Rubric 8.20 (compressed)");
    EXPECT_TRUE(bench.loader->CanUserUpgrade());
    EXPECT_TRUE(bench.loader->CanUpgrade());
    EXPECT_FALSE(bench.received("FORMAT \"tmp:\""));

    bench.loader->Flash(bench.progress);

    EXPECT_TRUE(bench.receivedInOrder(
        {displayLine(PreparingText), "SOUND 1000,5", "FORMAT \"tmp:\"", "NEW", "FILES \"tmp:",
         displayLine(ReceivingText), "SOUND 1300,10", "LED 0 OFF", "RUN\"cat -S2 -20000 >tmp:KERNEL.BIN",
         displayLine(StoringText), "SOUND 1600,10", "RUN\"flakef tmp:KERNEL.BIN", "LED0ON:LED1ON",
         displayLine(RebootingText), "SOUND 1500,10", "REBOOT"}));
    EXPECT_EQ(bench.sim.displayHistory(),
              (QList<QByteArray>{PreparingText, ReceivingText, StoringText, RebootingText}));
    const auto stored = bench.sim.storedKernels();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].path, "tmp:KERNEL.BIN");
    EXPECT_EQ(stored[0].data.toStdString(), image);
    // The room sufficed at once: media untouched, the file left on tmp: for the reboot.
    EXPECT_FALSE(bench.receivedStartingWith("SETUP\"MEDIA"));
    EXPECT_FALSE(bench.received("RUN\"rm tmp:KERNEL.BIN"));
    EXPECT_EQ(bench.recorder->texts,
              (std::vector<std::string>{"Preparing", "Uploading Firmware", "Storing Firmware", "Rebooting"}));
    EXPECT_EQ(bench.recorder->last, 100);
    // The loader took back its own opening and, after the reboot, the caller's.
    EXPECT_FALSE(bench.connection->PortOpen());

    // A printer that hangs in the middle of the restart's first reply ends
    // the flash within the held reply limit, its kernel stored. A wait
    // without that end fails by the printer's program ending later, not by
    // the test's time-out.
    FlashBench hangs("8.10", {*PrinterSim::Fault::parse("slow-flakef@1000:once")});
    hangs.load(image);
    QElapsedTimer restarting;
    QTimer storing;
    // While flakef's reply waits, the next reply, the restart's first, is made to hang.
    QObject::connect(&storing, &QTimer::timeout, [&] {
        if (!hangs.received("RUN\"flakef tmp:KERNEL.BIN"))
            return;
        storing.stop();
        hangs.sim.addFault(*PrinterSim::Fault::parse("unfinished-reply@7:once"));
        restarting.start();
        QTimer::singleShot(1000 + Brindle::Printer::HeldSilenceLimitMs + 3000, &storing,
                           [&] { hangs.sim.endProgram(); });
    });
    storing.start(20);
    auto error = raisedError([&] { hangs.loader->Flash(hangs.progress); });
    EXPECT_EQ(error.Number(), 120) << error.Description();
    // The user learns that the kernel is stored and that only the restart is missing.
    EXPECT_EQ(error.Description(),
              std::string("The operation timed out.") + Flashmount::RBFirmwareLoader::NotRestartedText);
    ASSERT_TRUE(restarting.isValid());
    EXPECT_LT(restarting.elapsed(), 1000 + Brindle::Printer::HeldSilenceLimitMs + 1000);
    EXPECT_EQ(hangs.sim.storedKernels().size(), 1);
    EXPECT_TRUE(hangs.received("LED0ON:LED1ON"));
    EXPECT_FALSE(hangs.received("REBOOT"));
}

TEST(RBFirmwareLoader, FlashWithoutProgressTakesTheSameSteps) {
    FlashBench bench("10.20");
    bench.load(kernelImage("RB 10.10"));
    bench.loader->Flash();
    EXPECT_TRUE(
        bench.receivedInOrder({"FORMAT \"tmp:\"", "LED 0 OFF", "RUN\"flakef tmp:KERNEL.BIN", "REBOOT"}));
    EXPECT_EQ(bench.sim.storedKernels().size(), 1);
    // 10.xx sorts below "8.00" as text, yet its receive buffer is not read.
    EXPECT_FALSE(bench.receivedStartingWith("SETUP GET\"prt\",\"SER-COM"));
}

TEST(RBFirmwareLoader, VersionGates) {
    struct Case {
        const char* printer;
        const char* kernel;
        int32_t error;
    };
    const Case cases[] = {{"6.14", "Rubric 8.10", 200},  {"6.50", "Rubric 7.30", 200},
                          {"8.20", "Rubric 7.30", 200},  {"7.60", "Rubric 8.10", 203},
                          {"8.40", "Rubric 10.10", 203}, {"8.40", "RB 10.00", 203},
                          {"10.10", "Rubric 8.20", 0},   {"10.10", "RB 10.00", 0},
                          {"10.20", "Rubric 8.10.2", 0}, {"7.40", "Rubric 7.60", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.printer) + " " + c.kernel);
        FlashBench bench(c.printer);
        bench.load(kernelImage(c.kernel));
        if (c.error == 0) {
            EXPECT_TRUE(bench.loader->CanUpgrade());
            continue;
        }
        const std::string text = ErrorTextProvider::GetErrorText(c.error);
        EXPECT_TRUE(isError(raisedError([&] { bench.loader->CanUpgrade(); }), c.error, FlashSource, text));
        EXPECT_TRUE(
            isError(raisedError([&] { bench.loader->Flash(bench.progress); }), c.error, RaisedInFlash, text));
        // The progress was set up and zeroed; the opening was taken back; nothing was written.
        EXPECT_EQ(bench.progress->TaskCount(), 4);
        EXPECT_EQ(bench.recorder->last, 0);
        expectNothingWritten(bench);
        expectOpenedOnce(bench);
    }
}

TEST(RBFirmwareLoader, PreconditionsBeforeAnythingChanges) {
    TempFolder folder;
    auto loader = Automation::New<Flashmount::RBFirmwareLoader>();
    loader->setFirmwareFilePath(folder.write("k.bin", kernelImage("Rubric 8.10")));
    auto noPrinter = ErrorTextProvider::GetErrorText(116);
    EXPECT_TRUE(isError(raisedError([&] { loader->CanUpgrade(); }), 116, FlashSource, noPrinter));
    EXPECT_TRUE(isError(raisedError([&] { loader->Flash(); }), 116, FlashSource, noPrinter));
    EXPECT_TRUE(isError(raisedError([&] { loader->GetUsersWhoCanUpgrade(); }), 116,
                        "RBFirmwareLoader:GetUsersWhoCanUpgrade Method", noPrinter));
    loader->setPrinter(Automation::New<Brindle::Printer>());
    EXPECT_TRUE(isError(raisedError([&] { loader->Flash(); }), 116, FlashSource, noPrinter));

    FlashBench bench("8.10");
    // The text says what kind of error it is; the file and its fault follow it.
    const auto invalid = [&](const std::string& what) {
        return ErrorTextProvider::GetErrorText(126) + " " + what;
    };
    EXPECT_TRUE(isError(raisedError([&] { bench.loader->CanUpgrade(); }), 126, FlashSource,
                        invalid("No firmware file is set.")));
    const std::string cut = kernelImage("Rubric 8.10", 300);
    const std::pair<std::string, std::string> images[] = {
        {std::string(3000, 'x'), "holds no kernel header at its start"},
        {std::string(40, ' ') + cut, "states no image length in front of its kernel header"},
        {"# cat > x -000400 " + cut, "ends 100 bytes short of the 400 bytes its preamble states"},
        // A kernel cut inside its header would pass every version gate as version 0.
        {"@(#)KERN\x01", "ends inside its kernel header, after 9 of its 24 bytes"},
        {"# cat > x -0020 " + cut, "ends inside its kernel header, after 20 of its 24 bytes"},
        {kernHeader(400) + "Rubric 8.10", "has its kernel identifier outside the file"},
        {std::string(8, 'h') + "bootHdr" + std::string(20, '.'),
         "has its kernel identifier outside the file"},
    };
    const std::string path = bench.pc / "kernel.bin";
    for (const auto& [image, defect] : images) {
        SCOPED_TRACE(defect);
        bench.load(image);
        EXPECT_FALSE(bench.loader->ValidFirmware());
        const std::string description = invalid("\"" + path + "\" " + defect + ".");
        EXPECT_TRUE(isError(raisedError([&] { bench.loader->CanUpgrade(); }), 126, FlashSource, description));
        EXPECT_TRUE(isError(raisedError([&] { bench.loader->Flash(bench.progress); }), 126, FlashSource,
                            description));
    }
    // The same preamble stating the true length is a valid image.
    bench.load("# cat > x -000" + std::to_string(cut.size()) + " " + cut);
    EXPECT_TRUE(bench.loader->ValidFirmware());
    EXPECT_TRUE(bench.sim.receivedLines().isEmpty());
    EXPECT_EQ(bench.progress->TaskCount(), 0);

    bench.printer->ChangeUser("user");
    EXPECT_FALSE(bench.loader->CanUserUpgrade());
    EXPECT_TRUE(isError(raisedError([&] { bench.loader->CanUpgrade(); }), 127, FlashSource,
                        ErrorTextProvider::GetErrorText(127)));
    EXPECT_TRUE(isError(raisedError([&] { bench.loader->Flash(bench.progress); }), 127, FlashSource,
                        ErrorTextProvider::GetErrorText(127)));
    expectNothingWritten(bench);
    EXPECT_EQ(bench.progress->TaskCount(), 0);
    expectOpenedOnce(bench);
}

TEST(RBFirmwareLoader, UsersWhoMayUpgrade) {
    for (const char* version : {"6.50", "7.40"}) {
        FlashBench bench(version);
        EXPECT_EQ(bench.loader->GetUsersWhoCanUpgrade(), "admin,user,");
        for (const char* name : {"admin", "user", ""})
            EXPECT_TRUE(bench.loader->CanUserUpgrade(name)) << name;
        EXPECT_FALSE(bench.loader->CanUserUpgrade("Admin")) << version;
    }
    {
        PrinterSim::Profile profile = profileOf("8.10");
        profile.upgradeUsers = "admin,service,supervisor";
        FlashBench bench(profile, {}, FlashBench::Link::Tcp);
        EXPECT_EQ(bench.loader->GetUsersWhoCanUpgrade(), "admin,service,supervisor");
        EXPECT_TRUE(bench.loader->CanUserUpgrade("service"));
        // The last name of the printer's reply, which ends with a line break.
        EXPECT_TRUE(bench.loader->CanUserUpgrade("supervisor"));
        EXPECT_FALSE(bench.loader->CanUserUpgrade("user"));
        EXPECT_FALSE(bench.loader->CanUserUpgrade("Supervisor"));
        // An empty name asks for the user logged in at the printer.
        EXPECT_TRUE(bench.loader->CanUserUpgrade());
        bench.loader->ChangeUser("user");
        EXPECT_FALSE(bench.loader->CanUserUpgrade());
        // Names the printer's shell would misread are refused before anything is sent.
        EXPECT_EQ(errorNumberOf([&] { bench.loader->ChangeUser("super\"visor"); }), 101);
        bench.loader->ChangeUser("supervisor", "vantor");
        EXPECT_EQ(bench.sim.user(), "supervisor");
        EXPECT_TRUE(bench.loader->CanUserUpgrade());
    }
    {
        // No shell: restr fails, which leaves an empty list and no printer error behind.
        FlashBench bench("5.00");
        EXPECT_EQ(bench.loader->GetUsersWhoCanUpgrade(), "");
        EXPECT_EQ(bench.printer->Errors()->Count(), 0);
        EXPECT_TRUE(bench.loader->CanUserUpgrade());
        EXPECT_TRUE(bench.loader->CanUserUpgrade(""));
        EXPECT_FALSE(bench.loader->CanUserUpgrade("admin"));
    }
}

TEST(RBFirmwareLoader, RoomOnTmpAndTheImageBuffer) {
    // tmp: holds 16384 bytes; shrinking the media to 1 x 1 dots gives it the
    // image buffer's 832 x 1200 dots as well.
    PrinterSim::Profile profile = profileOf("8.10");
    profile.ramKb = 64;
    const size_t exact = 16384 - 3072;
    {
        FlashBench bench(profile, {}, FlashBench::Link::Tcp);
        bench.load(kernelImage("Rubric 8.10", exact));
        bench.loader->Flash(bench.progress);
        EXPECT_FALSE(bench.receivedStartingWith("SETUP\"MEDIA"));
        EXPECT_EQ(bench.sim.storedKernels().size(), 1);
        EXPECT_FALSE(bench.loader->MediaFoundShrunk());
    }
    {
        FlashBench bench(profile, {}, FlashBench::Link::Tcp);
        bench.load(kernelImage("Rubric 8.10", exact + 1));
        bench.loader->Flash(bench.progress);
        EXPECT_TRUE(bench.receivedInOrder(
            {"FILES \"tmp:", "SETUP\"MEDIA,MEDIA SIZE,WIDTH,1", "SETUP\"MEDIA,MEDIA SIZE,LENGTH,1",
             "FILES \"tmp:", "RUN\"flakef tmp:KERNEL.BIN", "RUN\"rm tmp:KERNEL.BIN",
             "SETUP\"MEDIA,MEDIA SIZE,WIDTH,832", "SETUP\"MEDIA,MEDIA SIZE,LENGTH,1200", "REBOOT"}));
        EXPECT_EQ(bench.sim.storedKernels().size(), 1);
        EXPECT_EQ(bench.sim.setupValue("MEDIA,MEDIA SIZE,WIDTH"), "832");
        EXPECT_EQ(bench.sim.setupValue("MEDIA,MEDIA SIZE,LENGTH"), "1200");
    }
    {
        // Still too little: 124, and the media size is put back.
        FlashBench bench(profile, {}, FlashBench::Link::Tcp);
        bench.load(kernelImage("Rubric 8.10", exact + 124800 + 1));
        EXPECT_TRUE(isError(raisedError([&] { bench.loader->Flash(bench.progress); }), 124,
                            std::string("Flashmount>") + FlashSource, ErrorTextProvider::GetErrorText(124)));
        EXPECT_TRUE(bench.received("SETUP\"MEDIA,MEDIA SIZE,WIDTH,1"));
        EXPECT_EQ(bench.sim.setupValue("MEDIA,MEDIA SIZE,WIDTH"), "832");
        EXPECT_EQ(bench.sim.setupValue("MEDIA,MEDIA SIZE,LENGTH"), "1200");
        EXPECT_FALSE(bench.received("LED 0 OFF"));
        EXPECT_EQ(bench.recorder->last, 0);
        expectOpenedOnce(bench);
    }
    {
        // On a printer that an earlier update left at 1 x 1, 1 x 1 is never
        // taken for its own size: nothing is saved, nothing given back; the
        // flash tells that it found it, whether the kernel fits or not. A
        // size that could not be read (0), or only one side at 1, is no sign
        // of that.
        struct Found {
            const char* width;
            const char* length;
            size_t size;
            bool shrunk;
        };
        for (const Found& found : {Found{"1", "1", exact, true}, Found{"1", "1", exact + 124800 + 1, true},
                                   Found{"0", "0", exact, false}, Found{"1", "1200", exact, false}}) {
            SCOPED_TRACE(std::string(found.width) + " x " + found.length);
            FlashBench bench(profile, {}, FlashBench::Link::Tcp);
            ASSERT_TRUE(bench.sim.setSetupValue("MEDIA,MEDIA SIZE,WIDTH", found.width));
            ASSERT_TRUE(bench.sim.setSetupValue("MEDIA,MEDIA SIZE,LENGTH", found.length));
            bench.load(kernelImage("Rubric 8.10", found.size));
            EXPECT_EQ(errorNumberOf([&] { bench.loader->Flash(bench.progress); }),
                      found.size == exact ? 0 : 124);
            EXPECT_FALSE(bench.receivedStartingWith("SETUP\"MEDIA"));
            EXPECT_EQ(bench.loader->MediaFoundShrunk(), found.shrunk);
        }
    }
}

TEST(RBFirmwareLoader, FailedFlakefRemovesTheKernelBeforeTheMediaSizeComesBack) {
    PrinterSim::Profile profile = profileOf("8.10");
    profile.ramKb = 64;
    const PrinterSim::Fault fails = *PrinterSim::Fault::parse(QStringLiteral("flakef-fails"));
    {
        // The kernel only fits with the image buffer shrunk.
        FlashBench bench(profile, {fails}, FlashBench::Link::Tcp);
        bench.load(kernelImage("Rubric 8.10", 16384));
        auto error = raisedError([&] { bench.loader->Flash(bench.progress); });
        EXPECT_TRUE(error.Source().ends_with(std::string("RBFirmwareLoader:Flake Method>") + FlashSource))
            << error.Source();
        EXPECT_TRUE(bench.receivedInOrder({"SETUP\"MEDIA,MEDIA SIZE,WIDTH,1", "RUN\"flakef tmp:KERNEL.BIN",
                                           "RUN\"rm tmp:KERNEL.BIN", "SETUP\"MEDIA,MEDIA SIZE,WIDTH,832",
                                           "SETUP\"MEDIA,MEDIA SIZE,LENGTH,1200"}));
        EXPECT_FALSE(bench.sim.files().contains("tmp:KERNEL.BIN"));
        EXPECT_EQ(bench.sim.setupValue("MEDIA,MEDIA SIZE,WIDTH"), "832");
        EXPECT_EQ(bench.sim.setupValue("MEDIA,MEDIA SIZE,LENGTH"), "1200");
        EXPECT_FALSE(bench.received("REBOOT"));
        expectOpenedOnce(bench);
    }
    for (bool healthy : {true, false}) {
        // From the clean-up on, every reply takes longer than the restore
        // time-out: a healthy printer that is slow to apply a setup value
        // is given back all the same, while one whose replies start and
        // never end is asked once for the clean-up's limit, not once per
        // command. The run's stop is not heard meanwhile; the error names
        // what is left.
        SCOPED_TRACE(healthy ? "slow" : "never ends");
        constexpr int64_t RestoreMs = 1000;
        constexpr int64_t SlowReplyMs = 1500;
        constexpr int64_t LimitMs = Flashmount::RBFirmwareLoader::GiveBackCommandLimitMs;
        FlashBench bench(profile, {fails}, FlashBench::Link::Tcp);
        bench.printer->setRawTransferUploadRestoreTimeout(RestoreMs);
        bench.load(kernelImage("Rubric 8.10", 16384));
        const int64_t bound = healthy ? 3 * SlowReplyMs + RestoreMs : LimitMs + RestoreMs;
        QElapsedTimer cleanUp;
        // A command that waits well beyond the bound is ended from outside,
        // so that an unbounded clean-up fails this test rather than hangs it.
        QTimer beyondTheBound;
        QObject::connect(&beyondTheBound, &QTimer::timeout, [&] { bench.printer->AbortCommand(); });
        bench.recorder->cancelWhen = [&](Gaugely::Progress& progress) {
            if (progress.Text() == "Storing Firmware" && !progress.Start() && !cleanUp.isValid()) {
                bench.sim.addFault(
                    *PrinterSim::Fault::parse(healthy ? "delayed-reply@" + QString::number(SlowReplyMs)
                                                      : QStringLiteral("unfinished-reply")));
                cleanUp.start();
                beyondTheBound.start(2 * bound);
            }
            return false;
        };
        auto error = raisedError([&] { bench.loader->Flash(bench.progress); });
        ASSERT_TRUE(cleanUp.isValid());
        const int64_t took = cleanUp.elapsed();
        EXPECT_EQ(error.Number(), 50044);
        EXPECT_LT(took, bound);
        EXPECT_FALSE(bench.received("REBOOT"));
        expectOpenedOnce(bench);
        if (healthy) {
            EXPECT_EQ(error.Description().find("could not be given back"), std::string::npos)
                << error.Description();
            EXPECT_EQ(bench.sim.setupValue("MEDIA,MEDIA SIZE,WIDTH"), "832");
            EXPECT_EQ(bench.sim.setupValue("MEDIA,MEDIA SIZE,LENGTH"), "1200");
            continue;
        }
        // A sentence of its own after the printer's error.
        EXPECT_TRUE(error.Description().ends_with(
            "full. The printer could not be given back what the update changed: delete \"tmp:KERNEL.BIN\", "
            "and "
            "set \"MEDIA,MEDIA SIZE,WIDTH\" back to 832 and \"MEDIA,MEDIA SIZE,LENGTH\" back to 1200."))
            << error.Description();
        EXPECT_TRUE(bench.receivedInOrder({"RUN\"flakef tmp:KERNEL.BIN", "RUN\"rm tmp:KERNEL.BIN"}));
        EXPECT_FALSE(bench.receivedStartingWith("SETUP\"MEDIA,MEDIA SIZE,WIDTH,832"));
        EXPECT_GE(took, LimitMs);
    }
    {
        // With room from the start nothing is to be given back: the file stays.
        FlashBench bench(profile, {fails}, FlashBench::Link::Tcp);
        bench.load(kernelImage("Rubric 8.10", 4000));
        EXPECT_NE(errorNumberOf([&] { bench.loader->Flash(bench.progress); }), 0);
        EXPECT_TRUE(bench.sim.files().contains("tmp:KERNEL.BIN"));
        EXPECT_FALSE(bench.received("RUN\"rm tmp:KERNEL.BIN"));
        EXPECT_FALSE(bench.receivedStartingWith("SETUP\"MEDIA"));
    }
}

TEST(RBFirmwareLoader, CancelIsHonouredAtTaskBoundaries) {
    struct Case {
        const char* cancelIn;
        bool uploaded;
        bool stored;
    };
    const Case cases[] = {{"Preparing", false, false}, {"Storing Firmware", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cancelIn);
        FlashBench bench("8.10");
        bench.load(kernelImage("Rubric 8.10"));
        // Asks once, then takes it back at the next notification, as the
        // installation engine does.
        bool asked = false;
        bench.recorder->cancelWhen = [&](Gaugely::Progress& progress) {
            bool now = !asked && progress.Text() == c.cancelIn;
            asked = asked || now;
            return now;
        };
        auto error = raisedError([&] { bench.loader->Flash(bench.progress); });
        // A kernel stored and not restarted is told as such.
        EXPECT_TRUE(isError(error, 113, RaisedInFlash,
                            ErrorTextProvider::GetErrorText(113) +
                                (c.stored ? Flashmount::RBFirmwareLoader::NotRestartedText : "")));
        EXPECT_EQ(bench.received("LED 0 OFF"), c.uploaded);
        EXPECT_EQ(bench.sim.storedKernels().size(), c.stored ? 1 : 0);
        EXPECT_FALSE(bench.received("REBOOT"));
        EXPECT_EQ(bench.recorder->last, 0);
        expectOpenedOnce(bench);
    }
}

TEST(RBFirmwareLoader, CancelDuringTheUploadStopsBeforeFlakef) {
    // The printer has room, and stops reading the kernel: the cancel stops
    // the transfer itself, and resets its link.
    constexpr qint64 StallAt = 100000;
    constexpr size_t Size = 16 << 20;
    PrinterSim::Profile roomy = profileOf("8.10");
    roomy.ramKb = static_cast<int>(Size / 1024 * 16);
    FlashBench bench(roomy, {*PrinterSim::Fault::parse("stalled-read@" + QString::number(StallAt))},
                     FlashBench::Link::Tcp);
    bench.load(kernelImage("Rubric 8.10", Size));
    bench.recorder->cancelWhen = [&](Gaugely::Progress& progress) {
        return progress.Text() == "Uploading Firmware" && bench.sim.heldUploadBytes() == StallAt;
    };
    auto error = raisedError([&] { bench.loader->Flash(bench.progress); });
    EXPECT_EQ(error.Number(), 113);
    EXPECT_TRUE(error.Source().ends_with(std::string(">") + FlashSource)) << error.Source();
    EXPECT_TRUE(bench.received("LED 0 OFF"));
    EXPECT_FALSE(bench.received("RUN\"flakef tmp:KERNEL.BIN"));
    EXPECT_FALSE(bench.received("REBOOT"));
    // Nothing was changed that the printer must be given back: the new
    // connection after the reset link only hears the command line answer,
    // and is closed again.
    const int connections = bench.sim.connections();
    const qsizetype lines = bench.sim.receivedLines().size();
    EXPECT_TRUE(bench.received("PRINT\"READY?"));
    EXPECT_EQ(bench.sim.receivedLines().count("PRINT\"READY?"), 1);
    EXPECT_FALSE(bench.receivedStartingWith("SETUP"));
    EXPECT_FALSE(Platform::WaitUntil(
        [&] { return bench.sim.connections() > connections || bench.sim.receivedLines().size() > lines; },
        1000));
    EXPECT_FALSE(bench.connection->PortOpen());
}

TEST(RBFirmwareLoader, CancelAfterTheUploadsLastByteStopsBeforeFlakef) {
    // The upload is whole, so the printer takes commands again: a shrunk
    // image buffer is given back, the kernel that fills its room removed first.
    PrinterSim::Profile tight = profileOf("8.10");
    tight.ramKb = 64;
    for (bool shrunk : {false, true}) {
        SCOPED_TRACE(shrunk);
        FlashBench bench(shrunk ? tight : profileOf("8.10"), {}, FlashBench::Link::Tcp);
        const std::string image = kernelImage("Rubric 8.10", shrunk ? 16384 - 3072 + 1 : 30000);
        bench.load(image);
        // The transfer's last notification comes once it is done and looks at
        // no cancel any more: only the boundary after the upload can see this one.
        bench.recorder->cancelWhen = [](Gaugely::Progress& progress) {
            return progress.Text() == "Uploading Firmware" && !progress.Start();
        };
        // Given back, the kernel is not named; left where it is (the room
        // sufficed, so nothing else was changed), it is.
        EXPECT_TRUE(isError(raisedError([&] { bench.loader->Flash(bench.progress); }), 113, RaisedInFlash,
                            ErrorTextProvider::GetErrorText(113) +
                                (shrunk ? ""
                                        : " The printer could not be given back what the update changed: "
                                          "delete \"tmp:KERNEL.BIN\".")));
        if (shrunk) {
            EXPECT_TRUE(bench.receivedInOrder({"SETUP\"MEDIA,MEDIA SIZE,WIDTH,1", "RUN\"rm tmp:KERNEL.BIN",
                                               "SETUP\"MEDIA,MEDIA SIZE,WIDTH,832"}));
            EXPECT_FALSE(bench.sim.files().contains("tmp:KERNEL.BIN"));
        } else {
            EXPECT_EQ(bench.sim.files().value("tmp:KERNEL.BIN").toStdString(), image);
        }
        EXPECT_FALSE(bench.received("RUN\"flakef tmp:KERNEL.BIN"));
        EXPECT_TRUE(bench.sim.storedKernels().isEmpty());
        EXPECT_FALSE(bench.received("REBOOT"));
        expectOpenedOnce(bench);
    }
}

TEST(RBFirmwareLoader, ReceiveBufferOfASerialChannelOnly) {
    // On the network StdIO is 5, which has no receive buffer to adjust.
    PrinterSim::Profile profile = profileOf("7.40");
    profile.recBuf = 300;
    FlashBench bench(profile, {}, FlashBench::Link::Tcp);
    bench.load(kernelImage("Rubric 7.60"));
    bench.loader->Flash();
    EXPECT_FALSE(bench.receivedStartingWith("SETUP GET\"prt\",\"SER-COM"));
    EXPECT_EQ(bench.sim.storedKernels().size(), 1);
    EXPECT_EQ(bench.sim.setupValue("SER-COM,UART1,REC BUF"), "300");
}

TEST(RBFirmwareLoader, FirmwareFilePathKeepsTheLastImageThatLoaded) {
    TempFolder folder;
    auto loader = Automation::New<Flashmount::RBFirmwareLoader>();
    EXPECT_EQ(loader->FirmwareFilePath(), "");
    const std::string first = folder.write("a.bin", kernelImage("Rubric 8.10"));
    loader->setFirmwareFilePath(first);
    EXPECT_TRUE(isError(raisedError([&] { loader->setFirmwareFilePath(folder / "none.bin"); }), 53,
                        "FWRubric:LoadFile method", "File not found."));
    EXPECT_EQ(loader->FirmwareFilePath(), first);
    EXPECT_EQ(loader->KernelID(), "Rubric 8.10");
    EXPECT_EQ(errorNumberOf([&] { loader->setFirmwareFilePath(folder.write("empty.bin", "")); }), 9);
    EXPECT_EQ(loader->FirmwareFilePath(), first);
    EXPECT_TRUE(loader->ValidFirmware());
}

TEST(RBFirmwareLoader, CancelWhileFlakefRunsWaitsItOutAndAnyOtherEndSendsNothingMore) {
    // flakef takes its time, its reply begun; the caller asks to cancel
    // meanwhile. tmp: takes the kernel only with the image buffer shrunk.
    Platform::Seams::TestOverride shortened({{"KESTRUP_STORING_LIMIT_MS", "2500"}});
    PrinterSim::Profile tight = profileOf("8.10");
    tight.ramKb = 64;
    const std::string left = " The printer could not be given back what the update changed: delete "
                             "\"tmp:KERNEL.BIN\", and set \"MEDIA,MEDIA SIZE,WIDTH\" back to 832 and "
                             "\"MEDIA,MEDIA SIZE,LENGTH\" back to 1200.";
    const std::string notRestarted = " and was not restarted; nothing more was sent to it. " +
                                     Flashmount::RBFirmwareLoader::StoringAdvice();
    // The storing's limit is a total: a printer that still prints its
    // reply, a byte at a time, and never finishes is given up at it too.
    for (const std::string run : {"stores", "never finishes", "link lost"}) {
        SCOPED_TRACE(run);
        const QString fault = run == "stores"           ? QStringLiteral("slow-flakef@2000")
                              : run == "never finishes" ? QStringLiteral("trickling-flakef@60000")
                                                        : QStringLiteral("slow-flakef@60000");
        FlashBench bench(tight, {*PrinterSim::Fault::parse(fault)}, FlashBench::Link::Tcp);
        bench.load(kernelImage("Rubric 8.10", 16384));
        bench.recorder->cancelWhen = [](Gaugely::Progress& progress) {
            return progress.Text() == "Storing Firmware";
        };
        // The printer's program ends once flakef has arrived, and is started
        // again at once: a printer that may still be storing is not
        // connected to again.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!bench.received("RUN\"flakef tmp:KERNEL.BIN"))
                return;
            watch.stop();
            bench.sim.endProgram();
            EXPECT_TRUE(bench.sim.listen(QStringLiteral("127.0.0.1"), bench.sim.port()));
        });
        if (run == "link lost")
            watch.start(10);
        QElapsedTimer flash;
        flash.start();
        auto error = raisedError([&] { bench.loader->Flash(bench.progress); });
        EXPECT_FALSE(bench.received("REBOOT"));
        // The lost link is closed.
        if (run != "link lost")
            expectOpenedOnce(bench);
        if (run == "stores") {
            // The printer is not left storing a kernel nobody waits for; the
            // cancel stops the upgrade at the boundary after it, before the
            // reboot, and what the flash changed is given back.
            EXPECT_TRUE(isError(error, 113, RaisedInFlash,
                                ErrorTextProvider::GetErrorText(113) +
                                    Flashmount::RBFirmwareLoader::NotRestartedText));
            EXPECT_EQ(bench.sim.storedKernels().size(), 1);
            EXPECT_EQ(bench.sim.setupValue("MEDIA,MEDIA SIZE,WIDTH"), "832");
            // Removed by the flash, the kernel is not removed again.
            EXPECT_EQ(bench.count("RUN\"rm tmp:KERNEL.BIN"), 1);
            continue;
        }
        // One that never ends is given up at the limit, one whose link went
        // at once; either is sent nothing more, as it may still be storing,
        // and the error says so and names what is left.
        EXPECT_TRUE(nothingAfterFlakef(bench.sim));
        EXPECT_EQ(bench.sim.connections(), 1);
        if (run == "never finishes") {
            EXPECT_EQ(error.Description(), "The operation timed out. The printer did not finish storing the "
                                           "firmware within 3 seconds" +
                                               notRestarted + left);
            EXPECT_EQ(error.Number(), 120);
            EXPECT_LT(flash.elapsed(), 2500 + 2000);
            continue;
        }
        EXPECT_EQ(error.Number(), 108);
        EXPECT_EQ(error.Description(),
                  "The port was closed unexpectedly. The printer may still be storing the firmware" +
                      notRestarted + left);
        EXPECT_LT(flash.elapsed(), 2500);
    }
}
