// The user's abort, given through the engine's callback as a client that
// hands it over once: the job stops at its next cancel point, whatever
// operation the report that carried it came from.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <utility>

#include "Brindle/FileTransfer.h"
#include "Brindle/RAWTransfer.h"
#include "FlashBench.h"
#include "HttpCapture.h"
#include "InstallBench.h"
#include "NewConnection.h"
#include "Scrivel/Enums.h"
#include "Tethra/NetCommWrapper.h"
#include "messages/MessagePump.h"
#include "messages/RunStop.h"
#include "seams/Seams.h"

namespace {

// A client whose Cancel says true on one report only, and false on every
// other, whatever the engine passed in; as the page's Abort does, it also
// stops the run, which every wait hears.
class OnceCancelling : public RecordingCallback {
public:
    void Progress(const std::string& Info, int32_t Progress, const std::string& sPrinter,
                  int32_t CurrentAction, bool& Cancel) override {
        RecordingCallback::Progress(Info, Progress, sPrinter, CurrentAction, Cancel);
        Cancel = !given && (pressed || (cancelWhen && cancelWhen(CurrentAction, Info)));
        if (Cancel) {
            carrier = reports.back();
            Platform::RunStop::Request();
        }
        given = given || Cancel;
        pressed = pressed || (pressAfter && pressAfter(CurrentAction, Info));
    }
    bool given = false;
    // The report that carried the abort.
    Report carrier{};
    // True when the user presses Abort after this report was answered: the
    // next report carries it.
    std::function<bool(int32_t action, const std::string& info)> pressAfter;

private:
    bool pressed = false;
};

PrinterSim::FaultPlan faultPlan(const char* name) {
    return PrinterSim::FaultPlan({*PrinterSim::Fault::parse(name)});
}

struct AbortBench : InstallBench {
    explicit AbortBench(const QString& address, const PrinterSim::FaultPlan& faults = {},
                        const PrinterSim::Profile& profile = PrinterSim::Profile::forVersion("8.10"),
                        quint16 httpPort = 0)
        : InstallBench(profile, faults, address, httpPort) {
        useOnce();
    }
    AbortBench(OnCom1 com1, const PrinterSim::FaultPlan& faults,
               const PrinterSim::Profile& profile = PrinterSim::Profile::forVersion("8.10"))
        : InstallBench(com1, profile, faults) {
        useOnce();
    }
    void useOnce() {
        callback = once;
        bag->setCallbackClient(once);
    }
    bool received(const char* text) const {
        const auto lines = sim.receivedLines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QByteArray& line) { return line.contains(text); });
    }
    Automation::Ref<OnceCancelling> once = Automation::New<OnceCancelling>();
};

int reportsOf(const RecordingCallback& client, int32_t action) {
    return static_cast<int>(std::count_if(client.reports.begin(), client.reports.end(),
                                          [&](const auto& report) { return report.action == action; }));
}

} // namespace

TEST(InstallAbort, AnAbortOnAStepsOwnReportStopsTheJobBeforeItsNextStep) {
    AbortBench bench("127.0.0.57");
    bench.once->cancelWhen = [](int32_t action, const std::string&) { return action == Renova::AI_ReqCheck; };
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
    auto error = bench.run();
    EXPECT_EQ(error.Number(), 113);
    EXPECT_TRUE(bench.once->given);
    // Nothing after the requirements reached the printer.
    EXPECT_FALSE(bench.logged("File upload"));
    EXPECT_FALSE(bench.received("cat -S"));
    EXPECT_FALSE(bench.sim.files().contains("c:a.txt"));
    EXPECT_EQ(bench.logLines().back(), "Printer updater error: " + error.Description() + "(113)");
    // Only an aborted upload is reported as an error of its own.
    EXPECT_TRUE(std::none_of(bench.once->calls.begin(), bench.once->calls.end(),
                             [](const std::string& call) { return call.rfind("Error", 0) == 0; }));
}

TEST(InstallAbort, AnAbortHandedToAnOperationThatHasEndedStopsTheJobAfterIt) {
    // A file this small is sent before its upload reports: the report that
    // carries the abort is the upload's last, when nothing is left to stop.
    AbortBench bench("127.0.0.58");
    bench.once->cancelWhen = [](int32_t action, const std::string& info) {
        return action == Renova::AI_CopyingFiles && !info.empty();
    };
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
    auto error = bench.run();
    EXPECT_EQ(error.Number(), 113);
    EXPECT_TRUE(bench.once->given);
    EXPECT_TRUE(bench.sim.files().contains("c:a.txt"));
    EXPECT_FALSE(bench.logged("Reboot sent"));
    EXPECT_FALSE(bench.logged("Finalizing update"));
    EXPECT_FALSE(bench.sim.rebooting());
    EXPECT_TRUE(bench.noTemporaryFiles());
}

TEST(InstallAbort, AnAbortTheClientHoldsIsActedOnBeforeTheLoginIsAsked) {
    // The client learns of the abort between two reports (while the printer
    // is asked whether its user may upgrade); the first report of the login
    // step, or the one the engine makes before asking, carries it.
    for (int carrying : {1, 2}) {
        SCOPED_TRACE(carrying);
        AbortBench bench("127.0.0.59");
        // Asked twice a report; the report is recorded before either.
        bench.once->cancelWhen = [&](int32_t action, const std::string&) {
            return action == Renova::AI_SettingUser && reportsOf(*bench.once, action) == carrying;
        };
        bench.package->setFirmwareVersion("8.20");
        bench.writePackage({{"a.txt", "c:/a.txt", "A"}}, FlashTesting::kernelImage("Rubric 8.20", 20000));
        auto error = bench.run();
        EXPECT_EQ(error.Number(), 113);
        EXPECT_EQ(bench.request->loginQuestions, 0);
        EXPECT_FALSE(bench.logged("Requested Login"));
        EXPECT_FALSE(bench.logged("Change user to: admin"));
        EXPECT_TRUE(bench.sim.storedKernels().isEmpty());
    }
}

TEST(InstallAbort, AnAbortTheClientHoldsIsActedOnBeforeTheBreakStringIsAsked) {
    AbortBench bench("127.0.0.60", faultPlan("hello-needs-break"));
    bench.once->cancelWhen = [&](int32_t action, const std::string&) {
        return action == Renova::AI_Connecting && reportsOf(*bench.once, action) == 2;
    };
    bench.request->breakAnswers = {"\x1b."};
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
    auto error = bench.run();
    EXPECT_EQ(error.Number(), 113);
    EXPECT_EQ(bench.request->breakQuestions, 0);
    EXPECT_FALSE(bench.logged("Request break string"));
}

TEST(InstallAbort, AnAbortTheClientHoldsIsActedOnBeforeARequirementIsAsked) {
    AbortBench bench("127.0.0.62");
    bench.once->cancelWhen = [&](int32_t action, const std::string&) {
        return action == Renova::AI_ReqCheck && reportsOf(*bench.once, action) == 2;
    };
    // A model the printer is not.
    bench.package->setPrintermodels(Scrivel::PM_Sileq);
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
    auto error = bench.run();
    EXPECT_EQ(error.Number(), 113);
    EXPECT_TRUE(bench.request->mismatches.empty());
    EXPECT_FALSE(bench.sim.files().contains("c:a.txt"));
}

TEST(InstallAbort, AnAbortWhileTheKernelIsStoredOrThePrinterRestartsLetsItFinishAndTheJobEndsUpdated) {
    // A printer stopped between two kernels, or with every file copied and
    // no restart, is worse off than one whose step ends: the printer ends
    // updated, and the client, which knows of its abort, starts no further
    // printer. A printer that falls silent while it stores is given up at
    // the storing's limit (shortened here), and sent nothing more; one that
    // hangs in the middle of the restart's first reply, at the held
    // command's limit, with or without an Abort.
    Platform::Seams::TestOverride shortened({{"KESTRUP_STORING_LIMIT_MS", "2000"}});
    struct Case {
        const char* name;
        const char* fault;
        bool flash;
        int32_t error;
        // Added as the restart is reported, before it sends anything.
        const char* restartFault = nullptr;
        bool abort = true;
    };
    for (const Case& run :
         {Case{"storing", "slow-flakef@1000", true, 0},
          Case{"restart", nullptr, false, 0, "delayed-reply@700:once"},
          Case{"silent while storing", "slow-flakef@60000", true, 120},
          Case{"restart hangs", nullptr, false, 120, "unfinished-reply@7:once"},
          Case{"restart hangs, no Abort", nullptr, false, 120, "unfinished-reply@7:once", false}}) {
        SCOPED_TRACE(run.name);
        AbortBench bench("127.0.0.61", run.fault ? faultPlan(run.fault) : PrinterSim::FaultPlan{});
        std::string kernel;
        if (run.flash) {
            bench.once->cancelWhen = [](int32_t action, const std::string& info) {
                return action == Renova::AI_UpdatingFirmware && info == "Storing Firmware";
            };
            bench.package->setFirmwareVersion("8.20");
            kernel = FlashTesting::kernelImage("Rubric 8.20", 20000);
        }
        // The Abort comes while the restart's first command waits for its
        // reply. A wait that has no end fails here, as the printer's program
        // ends well after the limit, not by the test's time-out.
        QElapsedTimer restarting;
        QObject watchdog;
        if (run.restartFault) {
            bench.once->cancelWhen = [&](int32_t action, const std::string&) {
                if (action != Renova::AI_Rebooting)
                    return false;
                if (!restarting.isValid()) {
                    restarting.start();
                    bench.sim.addFault(*PrinterSim::Fault::parse(run.restartFault));
                    QTimer::singleShot(Brindle::Printer::HeldSilenceLimitMs + 3000, &watchdog,
                                       [&] { bench.sim.endProgram(); });
                }
                return run.abort;
            };
        }
        bench.writePackage({{"a.txt", "c:/a.txt", "A"}}, kernel);
        QElapsedTimer took;
        took.start();
        auto error = bench.run();
        EXPECT_EQ(error.Number(), run.error) << error.Description();
        EXPECT_EQ(bench.once->given, run.abort);
        if (run.restartFault) {
            ASSERT_TRUE(restarting.isValid());
        }
        if (run.error != 0 && run.flash) {
            EXPECT_TRUE(error.Description().starts_with("The operation timed out. The printer did not finish "
                                                        "storing the firmware within 2 seconds and was not "
                                                        "restarted"))
                << error.Description();
            EXPECT_LT(took.elapsed(), 10000);
            EXPECT_TRUE(FlashTesting::nothingAfterFlakef(bench.sim));
            continue;
        }
        if (run.error != 0) {
            // The step that hangs is named as the restart: it reported
            // before it sent anything.
            EXPECT_EQ(bench.once->reports.back().action, Renova::AI_Rebooting);
            EXPECT_EQ(bench.once->reports.back().percent, 0);
            // The restart's first command is given up at its limit.
            EXPECT_GE(restarting.elapsed(), Brindle::Printer::HeldSilenceLimitMs);
            EXPECT_LT(restarting.elapsed(), Brindle::Printer::HeldSilenceLimitMs + 1000);
            EXPECT_TRUE(error.Description().ends_with("The files were copied to the printer, but it was not "
                                                      "restarted: switch it off and on so that "
                                                      "it starts with them."))
                << error.Description();
            EXPECT_TRUE(bench.received("LED0ON:LED1ON"));
            EXPECT_FALSE(bench.received("REBOOT"));
            EXPECT_FALSE(bench.logged("Reboot sent"));
            EXPECT_EQ(bench.logLines().back(), "Printer updater error: " + error.Description() + "(" +
                                                   std::to_string(run.error) + ")");
            EXPECT_FALSE(bench.logged("Finalizing update"));
            continue;
        }
        if (run.flash) {
            ASSERT_EQ(bench.sim.storedKernels().size(), 1);
            EXPECT_EQ(bench.sim.storedKernels()[0].data.toStdString(), kernel);
            EXPECT_TRUE(bench.logged("Firmware update finished"));
        }
        EXPECT_TRUE(bench.logged("Finalizing update"));
        // The new kernel, or the package's files, were started.
        EXPECT_TRUE(bench.received("REBOOT"));
        EXPECT_EQ(bench.once->calls.back(), "UpdateFinshed 127.0.0.61");
    }
}

TEST(InstallAbort, AnAbortOnTheFlashStepsFirstReportStopsItBeforeThePrinterIsTouched) {
    AbortBench bench("127.0.0.73");
    bench.once->cancelWhen = [](int32_t action, const std::string&) {
        return action == Renova::AI_UpdatingFirmware;
    };
    bench.bag->setInstallationType(Renova::IT_Firmware);
    bench.bag->setSourcePath(
        bench.folder.write("kernel.bin", FlashTesting::kernelImage("Rubric 8.20", 20000)));
    EXPECT_EQ(bench.run().Number(), 113);
    EXPECT_EQ(bench.once->carrier.info, "");
    EXPECT_FALSE(bench.logged("Start firmware update to Rubric 8.20"));
    for (const QByteArray& shown : bench.sim.displayHistory())
        EXPECT_FALSE(shown.contains("FLASH update")) << shown.toStdString();
    EXPECT_FALSE(bench.received("FORMAT \"tmp:"));
}

TEST(InstallAbort, AnAbortWhileTheFlashPreparesIsHeardInTheCommandThatRuns) {
    // The commands that prepare the printer are given no Progress; a slow
    // reply does not hold the abort until they end.
    constexpr int SlowReplyMs = 1500;
    AbortBench bench("127.0.0.74");
    QElapsedTimer pressed;
    bool slowed = false;
    bench.once->cancelWhen = [&](int32_t action, const std::string& info) {
        if (action != Renova::AI_UpdatingFirmware)
            return false;
        // From the step's first report on, each reply takes its time.
        if (!std::exchange(slowed, true))
            bench.sim.addFault(*PrinterSim::Fault::parse("delayed-reply@" + QString::number(SlowReplyMs)));
        if (info != "Preparing")
            return false;
        if (!pressed.isValid())
            pressed.start();
        return true;
    };
    bench.bag->setInstallationType(Renova::IT_Firmware);
    bench.bag->setSourcePath(
        bench.folder.write("kernel.bin", FlashTesting::kernelImage("Rubric 8.20", 20000)));
    EXPECT_EQ(bench.run().Number(), 113);
    ASSERT_TRUE(pressed.isValid());
    EXPECT_LT(pressed.elapsed(), SlowReplyMs);
    EXPECT_FALSE(bench.received("LED 0 OFF"));
}

TEST(InstallAbort, APrinterThatStopsReadingDuringTheKernelsUploadIsLeftAsItWasFound) {
    // Until the kernel is stored the flash stops as every step does: on a
    // printer whose cat has stopped reading (the image is larger than the
    // socket buffers of both ends take), aborted or run into the transfer's
    // time-out, and during a ZModem upload on a serial line. Each kernel
    // fills tmp: only once the image buffer is shrunk: whatever stopped the
    // flash, the printer gets its media size back and loses the part of the
    // kernel it took, over a new connection after the stalled one was reset.
    // A printer that has left the network by then, or whose program ended
    // and reset the link, is named in the log with what it keeps, and one
    // that reset the link fails the upload at once with the link's error.
    // A healthy printer behind a slow link, whose cat still reads when the
    // Abort comes, is brought back to its command line first.
    constexpr qint64 StallAt = 100000;
    constexpr qint64 SlowAbortAt = 1 << 20;
    struct Case {
        const char* name;
        bool serial;
        bool abort;
        bool leaves;
        bool ends = false;
        bool slow = false;
    };
    for (const Case& run :
         {Case{"abort", false, true, false}, Case{"abort on a serial line", true, true, false},
          Case{"time-out", false, false, false}, Case{"printer gone", false, true, true},
          Case{"printer ends", false, false, true, true},
          Case{"abort as the printer ends", false, true, true, true},
          Case{"abort, slow printer", false, true, false, false, true}}) {
        SCOPED_TRACE(run.name);
        const size_t size = 16 << 20;
        auto tight = PrinterSim::Profile::forVersion(run.serial ? "8.10" : "10.20");
        tight.ramKb = static_cast<int>(size / 1024 * 4);
        std::unique_ptr<AbortBench> made =
            run.serial ? std::make_unique<AbortBench>(InstallBench::OnCom1{}, PrinterSim::FaultPlan{}, tight)
                       : std::make_unique<AbortBench>(
                             "127.0.0.72",
                             faultPlan(run.slow ? "slow-read@2000000"
                                                : ("stalled-read@" + std::to_string(StallAt)).c_str()),
                             tight);
        AbortBench& bench = *made;
        bench.bag->setInstallationType(Renova::IT_Firmware);
        bench.bag->setSourcePath(bench.folder.write(
            "kernel.bin", FlashTesting::kernelImage(run.serial ? "Rubric 8.20" : "Rubric 10.30", size)));
        const int connectionsBefore = bench.sim.connections();
        const QByteArray width = bench.sim.setupValue("MEDIA,MEDIA SIZE,WIDTH");
        const QByteArray length = bench.sim.setupValue("MEDIA,MEDIA SIZE,LENGTH");
        QElapsedTimer stalled;
        // Pressed while the upload is under way: on TCP once the printer
        // reads no more, on the line once some of the kernel went.
        bench.once->cancelWhen = [&](int32_t action, const std::string& info) {
            if (action != Renova::AI_UpdatingFirmware || info != "Uploading Firmware")
                return false;
            if (run.serial ? bench.once->reports.back().percent <= 15
                : run.slow ? bench.sim.heldUploadBytes() < SlowAbortAt
                           : bench.sim.heldUploadBytes() != StallAt)
                return false;
            if (!stalled.isValid()) {
                stalled.start();
                if (run.ends)
                    bench.sim.endProgram();
                else if (run.leaves)
                    bench.sim.leaveNetwork();
            }
            return run.abort;
        };
        auto error = bench.run();
        ASSERT_TRUE(stalled.isValid());
        const int64_t took = stalled.elapsed();
        EXPECT_EQ(error.Number(), run.ends ? 108 : run.abort ? 113 : 120);
        // Before the upload's end (57 %), so that the upload itself stopped.
        EXPECT_LT(bench.once->reports.back().percent, 57);
        if (run.ends) {
            // The lost link is heard at once, and a printer that refuses a
            // new connection is not asked again.
            EXPECT_LT(took, run.abort ? 1000 : 2000);
        } else if (run.leaves) {
            // A printer that is not there is tried once.
            EXPECT_LT(took, Tethra::NetCommWrapper::ConnectLimitMs +
                                Brindle::FileTransfer::MinimumRestoreTimeoutMs);
        } else if (run.slow) {
            // The first question went to the cat as data; the second found
            // the command line once the cat had run into its time-out; then
            // the clean-up.
            EXPECT_LT(took, Brindle::FileTransfer::MinimumCancelCatTimeoutMs +
                                3 * Brindle::FileTransfer::MinimumRestoreTimeoutMs);
        } else if (run.abort) {
            // Heard at once, clean-up included. The least of the waits that
            // must not follow (the settling after a failure, the printer's
            // cat and command line, a close behind bytes nobody reads) is
            // the restore time-out.
            EXPECT_LT(took, Brindle::FileTransfer::MinimumRestoreTimeoutMs);
        } else {
            // The transfer's own time-out, and no wait for a cat that ended
            // with its reset link, nor one on a link that takes nothing more:
            // the least of those is the restore time-out.
            EXPECT_LT(took, Brindle::RAWTransfer::DefaultIdleTimeoutMs +
                                Brindle::FileTransfer::MinimumRestoreTimeoutMs);
        }
        EXPECT_EQ(bench.logLines().back(), "Printer updater error: " + error.Description() + "(" +
                                               std::to_string(error.Number()) + ")");
        EXPECT_TRUE(bench.sim.storedKernels().isEmpty());
        EXPECT_TRUE(bench.received("SETUP\"MEDIA,MEDIA SIZE,WIDTH,1"));
        for (const char* line : {"flakef", "REBOOT"})
            EXPECT_FALSE(bench.received(line)) << line;
        const std::string left = " The printer could not be given back what the update changed: delete "
                                 "\"tmp:KERNEL.BIN\", and set \"MEDIA,MEDIA SIZE,WIDTH\" back to " +
                                 width.toStdString() + " and \"MEDIA,MEDIA SIZE,LENGTH\" back to " +
                                 length.toStdString() + ".";
        if (run.leaves) {
            EXPECT_TRUE(error.Description().ends_with(left)) << error.Description();
            EXPECT_EQ(bench.sim.setupValue("MEDIA,MEDIA SIZE,WIDTH"), "1");
            continue;
        }
        EXPECT_EQ(error.Description().find("could not be given back"), std::string::npos)
            << error.Description();
        EXPECT_EQ(bench.sim.setupValue("MEDIA,MEDIA SIZE,WIDTH"), width);
        EXPECT_EQ(bench.sim.setupValue("MEDIA,MEDIA SIZE,LENGTH"), length);
        EXPECT_FALSE(bench.sim.files().contains("tmp:KERNEL.BIN"));
        if (run.serial)
            continue;
        // The printer is free for its next client.
        EXPECT_GT(bench.sim.connections(), connectionsBefore + 1);
        EXPECT_TRUE(answersANewConnection("127.0.0.72", bench.sim.port()));
    }
}

TEST(InstallAbort, AnAbortWhileThePrinterIsFirstAskedIsHeardThereAndNoBreakGoesOut) {
    // A warehouse printer answers only after a break string, and a break
    // stops the program it runs: an abort before it must leave it running.
    HttpCapture server("127.0.0.65");
    ASSERT_TRUE(server.listening());
    AbortBench bench("127.0.0.65", faultPlan("hello-needs-break"), PrinterSim::Profile::forVersion("8.10"),
                     server.port());
    bench.sim.recordInput(true);
    bench.package->BreakStrings()->Add("")->setBreakString("<ESC>.<CR>");
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
    // The user presses Abort as the printer is first asked whether it answers.
    QElapsedTimer connecting;
    bench.once->cancelWhen = [&](int32_t action, const std::string&) {
        if (action != Renova::AI_Connecting)
            return false;
        if (!connecting.isValid())
            connecting.start();
        return connecting.elapsed() >= 300;
    };
    auto error = bench.run();
    EXPECT_EQ(error.Number(), 113);
    // The question's own wait reports, so it hears the abort before it ends.
    EXPECT_EQ(bench.once->carrier.action, Renova::AI_Connecting);
    EXPECT_EQ(bench.once->carrier.info, "Waiting for response");
    EXPECT_LT(bench.once->carrier.percent, 100);
    for (const auto& line : bench.logLines())
        EXPECT_FALSE(line.starts_with("Sending break string")) << line;
    EXPECT_FALSE(bench.sim.receivedBytes().contains("\x1b."));
    EXPECT_EQ(server.connections(), 0);
    EXPECT_EQ(bench.request->breakQuestions, 0);
}

TEST(InstallAbort, OnASerialLineAnAbortAfterTheScanIsActedOnBeforeThePackagesBreakString) {
    AbortBench bench(InstallBench::OnCom1{}, faultPlan("hello-needs-break"));
    bench.sim.recordInput(true);
    bench.package->SerialConnectStrings()->Add("")->setConnectstring("9600,1,8,1");
    bench.package->BreakStrings()->Add("")->setBreakString("<ESC>.");
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
    // Pressed once the scan has reported its end without an answer.
    bench.once->pressAfter = [](int32_t action, const std::string& info) {
        return action == Renova::AI_Connecting && info == " ";
    };
    auto error = bench.run();
    EXPECT_EQ(error.Number(), 113);
    EXPECT_TRUE(bench.once->given);
    EXPECT_FALSE(bench.sim.receivedBytes().contains("\x1b."));
    EXPECT_EQ(bench.request->serialQuestions, 0);
}

TEST(InstallAbort, AnAbortBeforeTheFlashStepStopsTheJobBeforeThePrinterIsAskedAboutItsUser) {
    // The printer's user may upgrade, so no login is asked and only the
    // step's own cancel point stands between an abort and the flash.
    auto profile = PrinterSim::Profile::forVersion("8.10");
    profile.upgradeUsers = "admin,user,supervisor";
    for (bool firmwareJob : {false, true}) {
        SCOPED_TRACE(firmwareJob);
        AbortBench bench("127.0.0.63", {}, profile);
        // During the version check; in a package, as the flash step asks about the user.
        bench.once->cancelWhen = [&](int32_t action, const std::string&) {
            return action == (firmwareJob ? Renova::AI_VersionCheck : Renova::AI_SettingUser);
        };
        const std::string kernel = FlashTesting::kernelImage("Rubric 8.20", 20000);
        if (firmwareJob) {
            bench.bag->setInstallationType(Renova::IT_Firmware);
            bench.bag->setSourcePath(bench.folder.write("kernel.bin", kernel));
        } else {
            bench.package->setFirmwareVersion("8.20");
            bench.writePackage({{"a.txt", "c:/a.txt", "A"}}, kernel);
        }
        auto error = bench.run();
        EXPECT_EQ(error.Number(), 113);
        EXPECT_TRUE(bench.once->given);
        EXPECT_TRUE(bench.sim.storedKernels().isEmpty());
        EXPECT_FALSE(bench.received("restr -a upgrade"));
        EXPECT_FALSE(bench.logged("Start firmware update to Rubric 8.20"));
        EXPECT_EQ(reportsOf(*bench.once, Renova::AI_UpdatingFirmware), 0);
        EXPECT_FALSE(bench.received("REBOOT"));
    }
}

TEST(InstallAbort, AnAbortAsAnUploadStartsEndsItNoLaterThanTheUploadWouldHaveAndSendsNothing) {
    // Every reply of this printer comes 0.6 s late.
    const std::string program = "10 PRINT \"HELLO\"\r\n20 PRINT \"WORLD\"\r\n30 END\r\n\r\n\r\n";
    ASSERT_EQ(program.size(), 48u);
    // The upload undisturbed, from its first report to its last.
    int64_t undisturbed = 0;
    {
        InstallBench bench(PrinterSim::Profile::forVersion("8.10"), faultPlan("delayed-reply@600"),
                           "127.0.0.66");
        QElapsedTimer clock;
        clock.start();
        int64_t first = -1;
        bench.callback->cancelWhen = [&](int32_t action, const std::string&) {
            if (action == Renova::AI_CopyingFiles) {
                first = first < 0 ? clock.elapsed() : first;
                undisturbed = clock.elapsed() - first;
            }
            return false;
        };
        bench.writePackage({{"HELLO.PRG", "c:/HELLO.PRG", program}});
        ASSERT_EQ(bench.run().Number(), 0);
        ASSERT_EQ(bench.sim.files().value("c:HELLO.PRG").toStdString(), program);
    }
    AbortBench bench("127.0.0.66", faultPlan("delayed-reply@600"));
    QElapsedTimer pressed;
    bench.once->cancelWhen = [&](int32_t action, const std::string&) {
        if (action != Renova::AI_CopyingFiles)
            return false;
        if (!pressed.isValid())
            pressed.start();
        return true;
    };
    bench.writePackage({{"HELLO.PRG", "c:/HELLO.PRG", program}});
    auto error = bench.run();
    const int64_t took = pressed.elapsed();
    EXPECT_EQ(error.Number(), 113);
    // An abort taken for a failure would wait out the printer's cat and
    // its command line (three seconds at the least) before it ends.
    EXPECT_LT(took, undisturbed + Brindle::FileTransfer::MinimumCancelCatTimeoutMs +
                        Brindle::FileTransfer::MinimumRestoreTimeoutMs);
    // The abort came before the printer's cat was started: nothing of the file went out.
    EXPECT_FALSE(bench.received("cat -S"));
    EXPECT_FALSE(bench.sim.files().contains("c:HELLO.PRG"));
    EXPECT_EQ(std::count(bench.once->calls.begin(), bench.once->calls.end(), "Error 127.0.0.66 9 113"), 1);
}

TEST(InstallAbort, AnAbortAsAnUploadStartsLeavesTheFileItWouldHaveReplacedOrSendsNothingAfterItsRemoval) {
    // Heard while the printer is asked about the file, the abort leaves the
    // old file; heard while the old file is removed, no cat is started.
    const std::string program = "10 PRINT \"HELLO\"\r\n20 END\r\n";
    for (bool removing : {false, true}) {
        SCOPED_TRACE(removing);
        AbortBench bench("127.0.0.67", faultPlan("delayed-reply@600"));
        ASSERT_TRUE(bench.sim.putFile("c:HELLO.PRG", "10 PRINT \"OLD\"\r\n"));
        bench.once->cancelWhen = [&](int32_t action, const std::string&) {
            return action == Renova::AI_CopyingFiles && (!removing || bench.received("rm c:"));
        };
        bench.writePackage({{"HELLO.PRG", "c:/HELLO.PRG", program}});
        EXPECT_EQ(bench.run().Number(), 113);
        // The printer reads in a thread of its own: a line sent as the link
        // went would still arrive.
        EXPECT_FALSE(Platform::WaitUntil([&] { return bench.received("cat -S"); }, 1000));
        if (removing) {
            EXPECT_FALSE(bench.sim.files().contains("c:HELLO.PRG"));
        } else {
            EXPECT_EQ(bench.sim.files().value("c:HELLO.PRG").toStdString(), "10 PRINT \"OLD\"\r\n");
            EXPECT_FALSE(bench.received("rm c:"));
        }
    }
}

TEST(InstallAbort, AnAbortDuringAnUploadThePrinterHasStoppedReadingEndsTheJobAtOnce) {
    // The file is larger than the socket buffers of both ends take: once
    // the printer's cat stops reading, the upload can send nothing more.
    constexpr qint64 StallAt = 1 << 20;
    std::string big(16 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 + i / 4093);
    auto roomy = PrinterSim::Profile::forVersion("8.10");
    roomy.flashKb = 65536;
    AbortBench bench("127.0.0.71", faultPlan(("stalled-read@" + std::to_string(StallAt)).c_str()), roomy);
    QElapsedTimer pressed;
    bench.once->cancelWhen = [&](int32_t action, const std::string&) {
        if (action != Renova::AI_CopyingFiles || bench.sim.heldUploadBytes() != StallAt)
            return false;
        if (!pressed.isValid())
            pressed.start();
        return true;
    };
    bench.writePackage({{"big.bin", "c:/big.bin", big}, {"b.txt", "c:/b.txt", "B"}});
    auto error = bench.run();
    ASSERT_TRUE(pressed.isValid());
    const int64_t took = pressed.elapsed();
    EXPECT_EQ(error.Number(), 113);
    // Heard while the upload waits on a printer that reads nothing. The
    // least of the waits that must not follow (the settling after a
    // failure, the printer's cat and command line) is the restore time-out.
    EXPECT_LT(took, Brindle::FileTransfer::MinimumRestoreTimeoutMs);
    EXPECT_EQ(std::count(bench.once->calls.begin(), bench.once->calls.end(), "Error 127.0.0.71 9 113"), 1);
    EXPECT_TRUE(bench.logged("File upload\t" + error.Description()));
    // The job stopped there: the printer is not updated.
    EXPECT_FALSE(bench.logged("File upload: c:/b.txt"));
    EXPECT_FALSE(bench.logged("Reboot sent"));
    EXPECT_FALSE(bench.sim.files().contains("c:big.bin"));
    EXPECT_TRUE(bench.noTemporaryFiles());
}

namespace {

// Keeps, at each question for a break string, the client's last two reports.
class ReportsAtQuestions : public RecordingRequest {
public:
    explicit ReportsAtQuestions(const RecordingCallback& client) : client_(client) {}
    void RequestForBreakString(const std::string& sPrinter, std::string& sBreak, bool& Cancel) override {
        keep();
        RecordingRequest::RequestForBreakString(sPrinter, sBreak, Cancel);
    }
    void RequestForSerialBreakString(const std::string& sPrinter, int32_t& Baudrate, int16_t& Databits,
                                     int16_t& Stopbits, int16_t& Parity, std::string& sBreakString,
                                     bool& Cancel) override {
        keep();
        RecordingRequest::RequestForSerialBreakString(sPrinter, Baudrate, Databits, Stopbits, Parity,
                                                      sBreakString, Cancel);
    }
    std::vector<std::pair<RecordingCallback::Report, RecordingCallback::Report>> seen;

private:
    void keep() {
        const auto& reports = client_.reports;
        ASSERT_GE(reports.size(), 2u);
        seen.emplace_back(reports[reports.size() - 2], reports.back());
    }
    const RecordingCallback& client_;
};

void expectRepeated(const std::pair<RecordingCallback::Report, RecordingCallback::Report>& last) {
    const auto& [before, repeated] = last;
    // The wait's text tells the repeat from a fresh report; the row keeps
    // the step's own 0, for nothing is connected yet.
    ASSERT_FALSE(before.info.empty());
    EXPECT_EQ(before.percent, 0);
    EXPECT_EQ(repeated.action, before.action);
    EXPECT_EQ(repeated.percent, before.percent);
    EXPECT_EQ(repeated.info, before.info);
}

} // namespace

TEST(InstallAbort, TheReportThatCollectsAnAbortBeforeAQuestionRepeatsTheStepsLastOne) {
    // The progress row must not fall back while the user is asked: after
    // the wait for an answer on the network, after the scan on a serial line.
    {
        InstallBench bench(PrinterSim::Profile::forVersion("8.10"), faultPlan("hello-needs-break"),
                           "127.0.0.64");
        auto asking = Automation::New<ReportsAtQuestions>(*bench.callback);
        asking->breakAnswers = {"\x1b."};
        bench.bag->setRequestClient(asking);
        bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
        ASSERT_EQ(bench.run().Number(), 0);
        ASSERT_EQ(asking->seen.size(), 1u);
        expectRepeated(asking->seen[0]);
    }
    {
        InstallBench bench(InstallBench::OnCom1{}, PrinterSim::Profile::forVersion("8.10"),
                           faultPlan("hello-needs-break"));
        auto asking = Automation::New<ReportsAtQuestions>(*bench.callback);
        asking->serialAnswers = {{9600, 8, 1, 1, "\x1b."}};
        bench.bag->setRequestClient(asking);
        bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
        ASSERT_EQ(bench.run().Number(), 0);
        ASSERT_EQ(asking->seen.size(), 1u);
        expectRepeated(asking->seen[0]);
    }
}
