// The firmware loader against the simulated printer on a pseudo-terminal:
// the kernel travels by ZModem or Kermit, and 7.xx printers have their serial
// receive buffer raised for flakef.
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include "ErrorNumber.h"
#include "FlashBench.h"
#include "Tethra/SerPort.h"
#include "seams/Seams.h"

using namespace FlashTesting;

namespace {

constexpr auto Serial = FlashBench::Link::Serial;

PrinterSim::Profile profileOf(const char* version, int recBuf = 1024) {
    PrinterSim::Profile profile = PrinterSim::Profile::forVersion(QString::fromLatin1(version));
    profile.recBuf = recBuf;
    return profile;
}

// Once the printer reports the receive buffer's value, the next reply it
// owes (that of the SETUP that raises it) is lost, the SETUP applied.
class LosesTheRaisesReply : public Brindle::IPrinterClientObj {
public:
    explicit LosesTheRaisesReply(PrinterSim::Printer& sim) : sim_(sim) {}
    void SetupRefresh(const std::string& NewData) override {
        if (NewData.starts_with("SER-COM,UART1,REC BUF,"))
            sim_.addFault(*PrinterSim::Fault::parse(QStringLiteral("no-reply:once")));
    }

private:
    PrinterSim::Printer& sim_;
};

} // namespace

TEST(FlashSerial, KernelByZModemAndByKermit) {
    for (int dataBits : {8, 7}) {
        SCOPED_TRACE(dataBits);
        // The printer's line has the data bits that the PC sets.
        PrinterSim::Profile profile = profileOf("8.10");
        profile.dataBits = dataBits;
        FlashBench bench(profile, {}, Serial);
        if (dataBits == 7) {
            bench.connection->setPortOpen(false);
            bench.connection->PortObject().as<Tethra::SerPort>()->setDatabits(7);
            bench.connection->setPortOpen(true);
        }
        // The caller holds two openings; the loader's reboot and its last step take one each.
        bench.connection->setPortOpen(true);
        const std::string image = kernelImage("Rubric 8.20", 70000);
        bench.load(image);
        bench.loader->Flash(bench.progress);

        EXPECT_TRUE(
            bench.receivedInOrder({displayLine(PreparingText), "SOUND 1000,5", "FORMAT \"tmp:\"", "NEW",
                                   displayLine(ReceivingText), "LED 0 OFF", displayLine(StoringText),
                                   "RUN\"flakef tmp:KERNEL.BIN", displayLine(RebootingText), "REBOOT"}));
        EXPECT_TRUE(
            bench.receivedStartingWith(dataBits == 8 ? "BREAK 1 OFF:TRANSFER Z" : "BREAK 1 OFF:TRANSFER K"));
        const auto stored = bench.sim.storedKernels();
        ASSERT_EQ(stored.size(), 1);
        EXPECT_TRUE(stored[0].data.toStdString() == image);
        EXPECT_EQ(bench.sim.displayHistory().size(), 4);
        EXPECT_EQ(bench.recorder->last, 100);
        EXPECT_TRUE(bench.connection->PortOpen());
        bench.connection->setPortOpen(false);
        EXPECT_FALSE(bench.connection->PortOpen());
    }
}

TEST(FlashSerial, ReceiveBufferRaisedForFlakefOnSevenOnly) {
    {
        FlashBench bench(profileOf("7.40", 300), {}, Serial);
        bench.load(kernelImage("Rubric 7.60"));
        bench.loader->Flash();
        EXPECT_TRUE(bench.receivedInOrder({"SETUP GET\"prt\",\"SER-COM,UART1,REC BUF\",QQVS0$:PRINT QQVS0$;",
                                           "SETUP\"SER-COM,UART1,REC BUF,600", "RUN\"flakef tmp:KERNEL.BIN",
                                           "SETUP\"SER-COM,UART1,REC BUF,300", "REBOOT"}));
        EXPECT_EQ(bench.sim.setupValue("SER-COM,UART1,REC BUF"), "300");
    }
    const std::string recBufLeft = " The printer could not be given back what the update changed: set "
                                   "\"SER-COM,UART1,REC BUF\" back to 300.";
    {
        // The line goes down while the kernel is stored (the printer's
        // program killed, its adapter pulled out and plugged in again at
        // once): the flash ends with the line's error at once, not at the
        // storing's limit (shortened, so that a wait deaf to the line fails
        // here, but well above the 10 s silence limit of the steps around
        // it, so that no silence ends this wait in its place). The printer
        // may still be storing: it is sent nothing more, and the error says
        // so and names the receive buffer to set back.
        Platform::Seams::TestOverride shortened({{"KESTRUP_STORING_LIMIT_MS", "30000"}});
        FlashBench bench(profileOf("7.40", 300),
                         {*PrinterSim::Fault::parse(QStringLiteral("slow-flakef@60000"))}, Serial);
        bench.load(kernelImage("Rubric 7.60"));
        QElapsedTimer down;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!down.isValid() && bench.received("RUN\"flakef tmp:KERNEL.BIN")) {
                EXPECT_TRUE(nothingAfterFlakef(bench.sim));
                bench.sim.endProgram();
                // The printer's program starts afresh on the line.
                EXPECT_TRUE(bench.sim.openSerial(QString::fromStdString(bench.comDir / "COM1")));
                down.start();
            }
        });
        watch.start(10);
        auto error = raisedError([&] { bench.loader->Flash(bench.progress); });
        ASSERT_TRUE(down.isValid());
        EXPECT_LT(down.elapsed(), 2000);
        EXPECT_EQ(error.Number(), 8012);
        EXPECT_TRUE(error.Description().starts_with("The line of COM1 is down (")) << error.Description();
        EXPECT_TRUE(error.Description().ends_with("). The printer may still be storing the firmware and was "
                                                  "not restarted; nothing more was sent to "
                                                  "it. " +
                                                  Flashmount::RBFirmwareLoader::StoringAdvice() + recBufLeft))
            << error.Description();
        // Nothing reached the printer once its line was back.
        EXPECT_TRUE(bench.sim.receivedLines().isEmpty())
            << bench.sim.receivedLines().join('\n').toStdString();
    }
    {
        // The kernel is stored, then the printer hangs in the middle of the
        // reply to the receive buffer's restore, and of the clean-up's: the
        // error says that the firmware was stored, that the printer must be
        // switched off and on, and what is left.
        FlashBench bench(profileOf("7.40", 300),
                         {*PrinterSim::Fault::parse(QStringLiteral("slow-flakef@500"))}, Serial);
        bench.load(kernelImage("Rubric 7.60"));
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!bench.received("RUN\"flakef tmp:KERNEL.BIN"))
                return;
            watch.stop();
            bench.sim.addFault(*PrinterSim::Fault::parse(QStringLiteral("unfinished-reply@7")));
        });
        watch.start(10);
        auto error = raisedError([&] { bench.loader->Flash(bench.progress); });
        EXPECT_EQ(error.Number(), 120);
        EXPECT_EQ(error.Description(), std::string("The operation timed out.") +
                                           Flashmount::RBFirmwareLoader::NotRestartedText + recBufLeft);
        EXPECT_EQ(bench.sim.storedKernels().size(), 1);
        EXPECT_EQ(bench.count("SETUP\"SER-COM,UART1,REC BUF,300"), 2);
        EXPECT_FALSE(bench.received("REBOOT"));
    }
    {
        FlashBench bench(profileOf("7.40"), {}, Serial);
        bench.load(kernelImage("Rubric 7.60"));
        bench.loader->Flash();
        EXPECT_TRUE(bench.received("SETUP GET\"prt\",\"SER-COM,UART1,REC BUF\",QQVS0$:PRINT QQVS0$;"));
        EXPECT_FALSE(bench.receivedStartingWith("SETUP\"SER-COM"));
        EXPECT_EQ(bench.sim.storedKernels().size(), 1);
    }
    for (const char* version : {"8.10", "10.20"}) {
        FlashBench bench(profileOf(version, 300), {}, Serial);
        bench.load(kernelImage("Rubric 8.10"));
        bench.loader->Flash();
        EXPECT_FALSE(bench.receivedStartingWith("SETUP GET\"prt\",\"SER-COM")) << version;
        EXPECT_EQ(bench.sim.storedKernels().size(), 1) << version;
    }
}

TEST(FlashSerial, AFailureBeforeFlakefEndsLeavesTheSettingsAsTheyWereOrNamesThem) {
    // Too little room on tmp: at first, so the media size is shrunk too.
    PrinterSim::Profile profile = profileOf("7.40", 300);
    profile.ramKb = 64;
    Platform::Seams::TestOverride shortened({{"KESTRUP_STORING_LIMIT_MS", "1500"}});
    for (const char* run : {"flakef fails", "the raise unanswered", "the storing never ends"}) {
        SCOPED_TRACE(run);
        const bool raiseUnanswered = std::string_view(run) == "the raise unanswered";
        const bool neverEnds = std::string_view(run) == "the storing never ends";
        PrinterSim::Fault fault;
        fault.kind = PrinterSim::Fault::FlakefFails;
        if (neverEnds)
            fault = *PrinterSim::Fault::parse("slow-flakef@60000");
        FlashBench bench(profile, {fault}, Serial);
        if (raiseUnanswered)
            bench.printer->AddClient(Automation::New<LosesTheRaisesReply>(bench.sim));
        bench.load(kernelImage("Rubric 7.60", 16384));
        auto error = raisedError([&] { bench.loader->Flash(bench.progress); });
        EXPECT_EQ(error.Number(), raiseUnanswered ? 119 : neverEnds ? 120 : 50044);
        EXPECT_TRUE(error.Source().ends_with(">RBFirmwareLoader:Flake Method>RBFirmwareLoader:Flash Method"))
            << error.Source();
        EXPECT_TRUE(
            bench.receivedInOrder({"SETUP\"MEDIA,MEDIA SIZE,WIDTH,1", "SETUP\"SER-COM,UART1,REC BUF,600"}));
        EXPECT_EQ(bench.received("RUN\"flakef tmp:KERNEL.BIN"), !raiseUnanswered);
        EXPECT_FALSE(bench.received("REBOOT"));
        EXPECT_EQ(bench.recorder->last, 0);
        EXPECT_TRUE(bench.connection->PortOpen());
        bench.connection->setPortOpen(false);
        EXPECT_FALSE(bench.connection->PortOpen());
        if (neverEnds) {
            // Nothing more is sent to a printer that may still be storing:
            // the error names each value the update changed, to set back by hand.
            EXPECT_TRUE(error.Description().ends_with(
                " The printer could not be given back what the update changed: delete \"tmp:KERNEL.BIN\", "
                "and "
                "set \"SER-COM,UART1,REC BUF\" back to 300, \"MEDIA,MEDIA SIZE,WIDTH\" back to 1248 and "
                "\"MEDIA,MEDIA SIZE,LENGTH\" back "
                "to 1200."))
                << error.Description();
            EXPECT_TRUE(nothingAfterFlakef(bench.sim));
            EXPECT_EQ(bench.sim.setupValue("SER-COM,UART1,REC BUF"), "600");
            continue;
        }
        EXPECT_EQ(error.Description().find("could not be given back"), std::string::npos)
            << error.Description();
        EXPECT_TRUE(
            bench.receivedInOrder({"SETUP\"SER-COM,UART1,REC BUF,600", "SETUP\"SER-COM,UART1,REC BUF,300"}));
        EXPECT_EQ(bench.sim.setupValue("SER-COM,UART1,REC BUF"), "300");
        EXPECT_EQ(bench.sim.setupValue("MEDIA,MEDIA SIZE,WIDTH"), "1248");
        EXPECT_EQ(bench.sim.setupValue("MEDIA,MEDIA SIZE,LENGTH"), "1200");
        EXPECT_FALSE(bench.sim.files().contains("tmp:KERNEL.BIN"));
        EXPECT_TRUE(bench.sim.storedKernels().isEmpty());
    }
}
