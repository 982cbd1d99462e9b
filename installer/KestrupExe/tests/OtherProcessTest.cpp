// What other processes do to a running wizard: a signal that ends it from
// outside, and a second copy that would install while it writes the log or
// after its run has ended; and the screen that a process's platform gives
// it to open on. The wizard runs in a child process of its own
// (wizard-child, or the program itself) against a simulated printer on a
// pseudo-terminal linked as COM1.
#include "WizardFixture.h"

#include <csignal>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTest>

#include "Brindle/FileTransfer.h"
#include "HubletSimProcess.h"
#include "KestrupExe/WizardSettings.h"
#include "KestrupExe/ctlConnectionType.h"
#include "Printer.h"
#include "Scrivel/Enums.h"
#include "Scrivel/KSDoc.h"
#include "TempFolder.h"
#include "WindowOpened.h"
#include "files/FileContents.h"
#include "files/FilePaths.h"
#include "messages/MessagePump.h"
#include "messages/TerminationSignals.h"
#include "seams/Seams.h"
#include "ui/ListView.h"

using namespace Kestrup;

namespace {

// Longer than any step of these runs takes, even on a busy machine.
constexpr int32_t kLimitMs = 60000;

class OtherProcessTest : public WizardFixture {
protected:
    void TearDown() override {
        if (child && child->state() != QProcess::NotRunning) {
            child->kill();
            child->waitForFinished(kLimitMs);
        }
        child.reset();
        WizardFixture::TearDown();
        printer.reset();
    }

    // The child's printer, on COM1 of the child's folder.
    void openPrinter(const PrinterSim::Profile& profile = PrinterSim::Profile::forVersion("8.10"),
                     const PrinterSim::FaultPlan& faults = {}) {
        printer = std::make_unique<PrinterSim::Printer>(profile, faults);
        ASSERT_TRUE(printer->openSerial(QString::fromStdString(childPorts / "COM1")))
            << printer->errorString().toStdString();
    }

    // The program in a process of its own, with the program folder of this
    // test, settings of its own and the variables given; SIGHUP ignored from
    // its start where `hangUpIgnored` (as nohup starts it).
    void launch(const QString& program, const QStringList& arguments,
                const std::map<QString, QString>& variables = {}, bool hangUpIgnored = false) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        for (const auto& [name, value] : variables)
            environment.insert(name, value);
        environment.insert("KESTRUP_HOME", QString::fromStdString(home()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(folder_ / "child-config"));
        environment.insert("KESTRUP_COM_DIR", QString::fromStdString(childPorts.path()));
        environment.insert("KESTRUP_LOOPBACK_ONLY", "1");
        output.clear();
        errors.clear();
        child = std::make_unique<QProcess>();
        child->setProcessEnvironment(environment);
        if (hangUpIgnored)
            child->setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
        child->start(program, arguments);
        ASSERT_TRUE(child->waitForStarted(kLimitMs)) << child->errorString().toStdString();
    }
    // The wizard and its robot (wizard-child) with the package of this test,
    // for the printer on COM1 or, where one is named, the network printer.
    void startChild(const char* mode, const std::map<QString, QString>& variables = {},
                    bool hangUpIgnored = false, const QString& address = {}, const std::string& file = {}) {
        QStringList arguments{mode, QString::fromStdString(file.empty() ? package() : file)};
        if (!address.isEmpty())
            arguments << address;
        ASSERT_NO_FATAL_FAILURE(launch(WIZARD_CHILD_PROGRAM, arguments, variables, hangUpIgnored));
        ASSERT_TRUE(childSays("ready")) << output;
    }
    // What the child wrote since the last look; its standard error is shown here too.
    void readChild() {
        output += child->readAllStandardOutput().toStdString();
        const std::string more = child->readAllStandardError().toStdString();
        std::cerr << more;
        errors += more;
    }
    // Waits until the child has written the line (on standard error where
    // `onError`), or has ended.
    bool childSays(const std::string& line, bool onError = false) {
        const std::string& written = onError ? errors : output;
        Platform::WaitUntil(
            [&] {
                readChild();
                return written.find(line + "\n") != std::string::npos ||
                       child->state() == QProcess::NotRunning;
            },
            kLimitMs);
        return written.find(line + "\n") != std::string::npos;
    }
    // The child's exit status once it has ended by itself; nothing where it
    // did not end normally.
    std::optional<int> childEnds() {
        if (!child->waitForFinished(kLimitMs) || child->exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        readChild();
        return child->exitCode();
    }
    void signalChild(int signal) const {
        // An ended child has no process: kill(0) would signal the test's own group.
        const auto pid = static_cast<pid_t>(child->processId());
        ASSERT_GT(pid, 0) << "the child has ended";
        ASSERT_EQ(::kill(pid, signal), 0);
    }
    // Whether the child has a handler of its own for the signal.
    bool childCatches(int signal) const {
        std::ifstream status("/proc/" + std::to_string(child->processId()) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigCgt:", 0) == 0)
                return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
        return false;
    }

    bool received(const char* text) const {
        for (const QByteArray& line : printer->receivedLines())
            if (line.contains(text))
                return true;
        return false;
    }
    std::string log() const { return Platform::Files::ReadFileContents(WizardSettings::LogFilePath()); }
    // The lines of the program's own on the child's standard error.
    std::vector<std::string> toldOnError() const {
        std::vector<std::string> told;
        for (size_t at = errors.find("Kestrup: "); at != std::string::npos;
             at = errors.find("Kestrup: ", at + 1))
            if (at == 0 || errors[at - 1] == '\n')
                told.push_back(errors.substr(at, errors.find('\n', at) - at));
        return told;
    }

    // The log's records after the one that names the signal, without their
    // dates ("date<TAB>time<TAB>text<CR><LF>"); nothing where none names it.
    std::optional<std::string> recordsAfterEnd(const std::string& signalName) const {
        const std::string text = log();
        const size_t ended = text.find("\tKestrup was ended by " + signalName + ".\r\n");
        if (ended == std::string::npos)
            return std::nullopt;
        std::string records;
        for (size_t at = text.find('\n', ended) + 1; at < text.size(); at = text.find('\n', at) + 1) {
            const size_t record = text.find('\t', text.find('\t', at) + 1) + 1;
            records += text.substr(record, text.find("\r\n", at) - record) + "\n";
        }
        return records;
    }

    // This process's wizard with the package, on its serial page with COM1
    // chosen, where `own` answers; logging in as admin.
    void toOwnCom1(PrinterSim::Printer& own) {
        ASSERT_TRUE(own.openSerial(QString::fromStdString(ownPorts / "COM1")))
            << own.errorString().toStdString();
        ownPortsSeam.emplace(
            Platform::Seams::TestOverride::Values{{"KESTRUP_COM_DIR", ownPorts.path().string()}});
        robot.onForm = [](QDialog& form) {
            form.findChild<QLineEdit*>("txtUserName")->setText("admin");
            form.findChild<QLineEdit*>("txtPassword")->setText("admin");
            UiRobot::click(form, "cmdOK");
        };
        start(package());
        click(NavNext);
        find<QRadioButton>("optAgree")->click();
        click(NavNext);
        click(NavNext);
        find<ctlConnectionType>("ctlConnectionType1")->setConnectionType(1);
        click(NavNext);
        auto& list = *find<Platform::Ui::ListView>("lstSerialPorts");
        ASSERT_NE(list.Item("com1:"), nullptr);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                          list.visualItemRect(list.Item("com1:")).center());
    }

    TempFolder childPorts;
    TempFolder ownPorts;
    std::optional<Platform::Seams::TestOverride> ownPortsSeam;
    std::unique_ptr<PrinterSim::Printer> printer;
    std::unique_ptr<QProcess> child;
    std::string output;
    std::string errors;
};

} // namespace

// Ctrl+C, SIGTERM or SIGHUP during an installation acts as Abort: an
// upload under way stops before the flash, a flash under way is finished,
// and standard error tells at once that the program waits for it; a
// question open (break string, requirements) is closed and stops the run as
// the Abort does, not as the user's Cancel. Nothing more is asked, the log
// says which signal ended the program and what that stopped, standard error
// says what it stopped and where the log is, and the status is 128 plus the
// signal's number.
TEST_F(OtherProcessTest, ASignalDuringARunStopsItAsAbortDoesAndEndsTheProgram) {
    struct Phase {
        const char* name;
        int signal;
        PrinterSim::Profile profile;
        PrinterSim::FaultPlan faults;
        // The printer is on the network, not on COM1.
        bool network;
        // When the signal comes: at the question left open (by its title), else when `when` holds.
        std::string question;
        std::function<bool()> when;
        std::string stopped;
        std::string told;
        // A second signal (SIGTERM) follows once the first is told to wait.
        bool insists = false;
    };
    const std::string logFile = "See the log file \"" + WizardSettings::LogFilePath() + "\".";
    // The log's records, and the line on standard error, of a run the signal stopped at the printer.
    auto stoppedAt = [](const std::string& signal, const std::string& printer) {
        return "The installation was stopped by " + signal + ".\nNot updated:\n" + printer +
               ": Error: The operation was cancelled.(113)\n";
    };
    auto toldAt = [&](const std::string& signal, const std::string& printer) {
        return "Kestrup: The installation was stopped by " + signal + ". Not updated: " + printer +
               ": Error: The operation was cancelled.(113). " + logFile;
    };
    const char* const com1 = "Com1 (Printer on com1)";
    const char* const dispatch = "127.0.0.5 (Dispatch)";
    const PrinterSim::Profile plain = PrinterSim::Profile::forVersion("8.10");
    const PrinterSim::FaultPlan slowFlash{*PrinterSim::Fault::parse("slow-flakef@8000")};
    // tmp: takes the demo kernel only once the image buffer is shrunk.
    PrinterSim::Profile tight = plain;
    tight.ramKb = 16;
    // The demo firmware made 16 MiB long, onto a printer that takes it only
    // with the image buffer shrunk, and whose cat stops reading it.
    constexpr int BigKernel = 16 << 20;
    constexpr qint64 StallAt = 100000;
    constexpr qint64 SlowStopAt = 1 << 20;
    PrinterSim::Profile bigTight = plain;
    bigTight.ramKb = BigKernel / 1024 * 4;
    // A printer that runs a program, which only a break string the package lacks stops.
    PrinterSim::Profile running = plain;
    running.breakString = "\x1bx\r";
    const PrinterSim::FaultPlan needsBreak{*PrinterSim::Fault::parse("hello-needs-break")};
    // What a flash that ends while the printer may still be storing says, and
    // what the demo kernel, which needs the image buffer shrunk, leaves.
    const std::string advice =
        " and was not restarted; nothing more was sent to it. Leave it switched on for "
        "some minutes more; if its display still shows \"Storing Kernel\" then, switch it "
        "off and on, check its firmware version and install the firmware again where it "
        "is the old one.";
    const std::string left = " The printer could not be given back what the update changed: delete "
                             "\"tmp:KERNEL.BIN\", and set \"MEDIA,MEDIA SIZE,WIDTH\" back to 832 and "
                             "\"MEDIA,MEDIA SIZE,LENGTH\" back to 1200.";
    const std::string storingHung = "Error: The operation timed out. The printer did not finish storing the "
                                    "firmware within 3 seconds" +
                                    advice + left + "(120)";
    const std::vector<Phase> phases = {
        {"upload",
         SIGTERM,
         plain,
         {},
         false,
         {},
         [this] { return received("BIG.BIN"); },
         stoppedAt("SIGTERM", com1),
         toldAt("SIGTERM", com1)},
        {"flash",
         SIGINT,
         plain,
         slowFlash,
         false,
         {},
         [this] { return received("flakef"); },
         "The Wizard is finished with the installation\n"
         "The printer was updated: the SIGINT came when its update could no longer be stopped.\n"
         "Updated:\n"
         "Com1 (Printer on com1)\n",
         "Kestrup: The printer was updated: the SIGINT came when its update could no longer be stopped. "
         "Updated: Com1 (Printer on com1). " +
             logFile},
        // The second signal comes once flakef has reached the printer: what
        // it ends is the wait for the kernel's storing.
        {"flash, second signal",
         SIGINT,
         tight,
         {*PrinterSim::Fault::parse("slow-flakef@60000")},
         false,
         {},
         [this] { return received("flakef"); },
         {},
         {},
         true},
        // The second signal comes once the kernel is stored and the
        // restart's first reply hangs.
        {"flash, restart hangs, second signal",
         SIGINT,
         plain,
         {*PrinterSim::Fault::parse("slow-flakef@3000:once")},
         false,
         {},
         [this] { return received("flakef"); },
         {},
         {},
         true},
        // One signal, and the storing never ends: the terminal's last line
        // names what the printer was left with.
        {"flash, storing hangs",
         SIGINT,
         tight,
         {*PrinterSim::Fault::parse("slow-flakef@60000")},
         false,
         {},
         [this] { return received("flakef"); },
         "The installation was stopped by SIGINT.\nNot updated:\nCom1 (Printer on com1): " + storingHung +
             "\n",
         "Kestrup: The installation was stopped by SIGINT. Not updated: Com1 (Printer on com1): " +
             storingHung + ". " + logFile},
        {"clean-up, second signal",
         SIGTERM,
         bigTight,
         {*PrinterSim::Fault::parse("stalled-read@" + QString::number(StallAt))},
         true,
         {},
         [this] { return printer->heldUploadBytes() == StallAt; },
         {},
         {},
         true},
        // A healthy printer behind a slow link: the kernel's upload still
        // runs when the signal comes.
        {"slow upload",
         SIGTERM,
         bigTight,
         {*PrinterSim::Fault::parse("slow-read@2000000")},
         true,
         {},
         [this] { return printer->heldUploadBytes() >= SlowStopAt; },
         stoppedAt("SIGTERM", dispatch),
         toldAt("SIGTERM", dispatch)},
        {"network break string",
         SIGINT,
         running,
         needsBreak,
         true,
         "Break string",
         {},
         stoppedAt("SIGINT", dispatch),
         toldAt("SIGINT", dispatch)},
        {"serial break string",
         SIGHUP,
         running,
         needsBreak,
         false,
         "Break string - Printer Com1",
         {},
         stoppedAt("SIGHUP", com1),
         toldAt("SIGHUP", com1)},
        {"requirements",
         SIGTERM,
         plain,
         {},
         false,
         "Requirements don't match",
         {},
         stoppedAt("SIGTERM", com1),
         toldAt("SIGTERM", com1)},
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        const std::string name = phase.name;
        DemoFiles::WriteDemoFiles(home());
        std::filesystem::remove(WizardSettings::LogFilePath());
        if (name == "upload") {
            ASSERT_NO_FATAL_FAILURE(addBigFile(1 << 20));
        }
        const bool asked = !phase.question.empty();
        if (asked)
            changePackage([&](Scrivel::KSDoc& doc) {
                // Asked at once, without the package's break string and its wait first.
                doc.BreakStrings()->Remove(1);
                // A model the printer is not.
                if (name == "requirements")
                    doc.setPrintermodels(Scrivel::PM_Sileq);
            });
        const bool storingHangs = name == "flash, storing hangs";
        const bool restartHangs = name == "flash, restart hangs, second signal";
        std::map<QString, QString> variables;
        if (storingHangs)
            variables = {{"KESTRUP_STORING_LIMIT_MS", "3000"}};
        std::unique_ptr<HubletSim::HubletSimProcess> server;
        if (phase.network) {
            printer = std::make_unique<PrinterSim::Printer>(phase.profile, phase.faults);
            ASSERT_TRUE(printer->listen("127.0.0.5")) << printer->errorString().toStdString();
            server = std::make_unique<HubletSim::HubletSimProcess>(
                HUBLET_SIM_PROGRAM,
                std::vector<std::string>{"--port", "0", "--community", "caddis", "--server",
                                         "address=127.0.0.5,name=Dispatch,status=4,port=" +
                                             std::to_string(printer->port())});
            variables = {{"KESTRUP_SNMP_PORT", QString::number(server->port())},
                         {"KESTRUP_BROADCAST", "127.255.255.255"}};
        } else {
            ASSERT_NO_FATAL_FAILURE(openPrinter(phase.profile, phase.faults));
        }
        const bool cleanUp = name.starts_with("clean-up");
        const bool slowUpload = name == "slow upload";
        std::string firmware;
        if (cleanUp || slowUpload) {
            firmware = home() + "/" + DemoFiles::FirmwareImage;
            std::filesystem::resize_file(firmware, BigKernel);
        }
        ASSERT_NO_FATAL_FAILURE(startChild(asked ? "hold" : "run", variables, false,
                                           phase.network ? printer->address() : QString(), firmware));
        ASSERT_TRUE(asked ? childSays("asked " + phase.question) : Platform::WaitUntil(phase.when, kLimitMs))
            << output;
        // The printer then hangs: its replies begin and never end; or, once
        // the kernel is stored, the restart's first reply.
        if (cleanUp)
            printer->addFault(*PrinterSim::Fault::parse("unfinished-reply"));
        if (restartHangs)
            printer->addFault(*PrinterSim::Fault::parse("unfinished-reply@7:once"));
        ASSERT_NO_FATAL_FAILURE(signalChild(phase.signal));
        QElapsedTimer signalled;
        signalled.start();
        const bool flashed = name.starts_with("flash");
        const std::string waits =
            cleanUp || slowUpload
                ? "Kestrup: SIGTERM received. 127.0.0.5 (Dispatch) is being given back what \"Update "
                  "firmware\" changed, and Kestrup ends after that. A second signal ends Kestrup at once."
                : "Kestrup: SIGINT received. \"Update firmware\" of Com1 (Printer on com1) "
                  "cannot be stopped: it is being finished, and Kestrup ends after it. The printer is "
                  "storing its firmware: leave it switched on. A second signal ends Kestrup at once.";
        if (flashed) {
            // Told while the flash still runs (it takes eight seconds).
            EXPECT_TRUE(childSays(waits, true)) << errors;
            EXPECT_EQ(log().find("Firmware update finished"), std::string::npos) << log();
        }
        if (cleanUp) {
            // The stopped upload's clean-up reports nothing: it is told as
            // it begins, long before its first command to the hung printer
            // has waited out its limit of 10 s (the time between the
            // printer's line and the child's standard error crosses
            // processes: half that leaves room for a loaded machine, and a
            // clean-up told only as it ends still fails here).
            constexpr qint64 ToldWithinMs = 5000;
            QElapsedTimer sinceRemoval;
            ASSERT_TRUE(Platform::WaitUntil(
                [&] {
                    readChild();
                    if (!sinceRemoval.isValid() && received("rm tmp:KERNEL.BIN"))
                        sinceRemoval.start();
                    return errors.find(waits + "\n") != std::string::npos ||
                           child->state() != QProcess::Running;
                },
                kLimitMs))
                << errors;
            ASSERT_NE(errors.find(waits + "\n"), std::string::npos) << errors;
            EXPECT_TRUE(!sinceRemoval.isValid() || sinceRemoval.elapsed() < ToldWithinMs)
                << sinceRemoval.elapsed();
        }
        if (phase.insists) {
            // The user insists: the program ends at once, and says what the
            // printer may be left doing and what the update left changed.
            const std::string ended =
                cleanUp ? "The giving back of what \"Update firmware\" changed on 127.0.0.5 (Dispatch) was "
                          "not finished." +
                              left
                : restartHangs
                    ? "\"Update firmware\" of Com1 (Printer on com1) was not finished. The firmware was "
                      "stored, but the printer was not restarted: switch it off and on so that it starts "
                      "with the new firmware."
                    : "\"Update firmware\" of Com1 (Printer on com1) was not finished. The printer may "
                      "still be storing the firmware" +
                          advice + left;
            // Once the restart's first command has gone out after the storing.
            if (restartHangs) {
                ASSERT_TRUE(Platform::WaitUntil([this] { return received("LED0ON:LED1ON"); }, kLimitMs));
            }
            ASSERT_NO_FATAL_FAILURE(signalChild(SIGTERM));
            EXPECT_EQ(childEnds(), 128 + SIGTERM) << output;
            EXPECT_EQ(toldOnError(),
                      (std::vector<std::string>{
                          waits, "Kestrup: second SIGTERM received: Kestrup ends now. " + ended}))
                << errors;
            EXPECT_NE(log().find("\tKestrup was ended by a second SIGTERM. " + ended + "\r\n"),
                      std::string::npos)
                << log();
            // Ended while the printer stored the kernel (or was given back
            // what a stopped upload changed): it was never restarted.
            EXPECT_EQ(received("flakef"), flashed);
            EXPECT_FALSE(received("REBOOT"));
            EXPECT_EQ(log().find("Firmware update finished"), std::string::npos) << log();
            printer.reset();
            continue;
        }
        EXPECT_EQ(childEnds(), 128 + phase.signal) << output;
        if (slowUpload) {
            // The printer's cat ran into its time-out, its command line
            // answered, and it was given back what the update changed.
            EXPECT_LT(signalled.elapsed(), Brindle::FileTransfer::MinimumCancelCatTimeoutMs +
                                               4 * Brindle::FileTransfer::MinimumRestoreTimeoutMs);
            EXPECT_EQ(printer->setupValue("MEDIA,MEDIA SIZE,WIDTH"), "832");
            EXPECT_EQ(printer->setupValue("MEDIA,MEDIA SIZE,LENGTH"), "1200");
            EXPECT_FALSE(printer->files().contains("tmp:KERNEL.BIN"));
        }
        EXPECT_EQ(output.find("box: "), std::string::npos) << output;
        EXPECT_EQ(printer->storedKernels().isEmpty(), !flashed);
        EXPECT_EQ(received("flakef"), flashed);
        // The wait is told only where the run waits; the end once, with where the log is.
        std::vector<std::string> told{phase.told};
        if (flashed || slowUpload)
            told.insert(told.begin(), waits);
        EXPECT_EQ(toldOnError(), told) << errors;
        EXPECT_EQ(recordsAfterEnd(Platform::TerminationSignals::Name(phase.signal)), phase.stopped) << log();
        printer.reset();
    }
}

// Outside an installation each of the three signals closes the program
// (Kestrup itself, wired as it is) as Cancel does: nothing is logged.
TEST_F(OtherProcessTest, ASignalOutsideARunClosesTheProgram) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        ASSERT_NO_FATAL_FAILURE(launch(KESTRUP_PROGRAM, {}));
        // Sent before the program takes it, the signal would end it as the system does.
        ASSERT_TRUE(Platform::WaitUntil([&] { return childCatches(signal); }, kLimitMs));
        ASSERT_NO_FATAL_FAILURE(signalChild(signal));
        EXPECT_EQ(childEnds(), 128 + signal) << output;
        EXPECT_FALSE(Platform::Files::FileExists(WizardSettings::LogFilePath()));
    }
}

// Started with SIGHUP ignored (nohup, and the terminal then closed), the
// program goes on installing after SIGHUP and ends as the run does.
TEST_F(OtherProcessTest, ARunStartedWithHangUpIgnoredGoesOnAfterIt) {
    ASSERT_NO_FATAL_FAILURE(addBigFile(1 << 20));
    ASSERT_NO_FATAL_FAILURE(openPrinter());
    ASSERT_NO_FATAL_FAILURE(startChild("run", {}, true));
    ASSERT_TRUE(Platform::WaitUntil([this] { return received("BIG.BIN"); }, kLimitMs)) << output;
    ASSERT_NO_FATAL_FAILURE(signalChild(SIGHUP));
    EXPECT_EQ(childEnds(), 0) << output;
    EXPECT_EQ(output.find("box: "), std::string::npos) << output;
    EXPECT_FALSE(printer->storedKernels().isEmpty());
    EXPECT_EQ(log().find("Kestrup was ended by"), std::string::npos) << log();
}

// A run ended by a signal ends the program with 128 plus the signal's
// number also where the log cannot record it: standard error says what the
// signal stopped, and why the log does not.
TEST_F(OtherProcessTest, ASignalEndsTheProgramAlsoWhereTheLogCannotBeWritten) {
    ASSERT_NO_FATAL_FAILURE(openPrinter());
    ASSERT_NO_FATAL_FAILURE(startChild("hold"));
    ASSERT_TRUE(childSays("asked Login")) << output;
    std::filesystem::remove(WizardSettings::LogFilePath());
    std::filesystem::create_directory(WizardSettings::LogFilePath());
    ASSERT_NO_FATAL_FAILURE(signalChild(SIGTERM));
    EXPECT_EQ(childEnds(), 128 + SIGTERM) << output;
    EXPECT_EQ(output.find("box: "), std::string::npos) << output;
    const std::string told =
        "Kestrup: The installation was stopped by SIGTERM. Not updated: Com1 (Printer on "
        "com1): Error: The operation was cancelled.(113). The log could not record it: Path/File access "
        "error: cannot open the log "
        "file \"" +
        WizardSettings::LogFilePath() + "\" (Is a directory)";
    EXPECT_EQ(toldOnError(), std::vector<std::string>{told}) << errors;
    EXPECT_TRUE(printer->storedKernels().isEmpty());
}

// While one copy installs, a second that would start an installation with
// the same log is told which process holds it and starts nothing; choosing
// is not held back, and once the first copy has ended the second installs.
// The first copy is asked to log in when SIGHUP comes: the login closes,
// and the run stops as an Abort stops it, not as the user's Cancel.
TEST_F(OtherProcessTest, ASecondCopyIsToldWhichProcessInstallsAndStartsNothing) {
    ASSERT_NO_FATAL_FAILURE(openPrinter());
    ASSERT_NO_FATAL_FAILURE(startChild("hold"));
    ASSERT_TRUE(childSays("asked Login")) << output;
    const std::string childLog = log();
    ASSERT_NE(childLog.find("************"), std::string::npos) << childLog;

    // This copy, with a printer of its own.
    PrinterSim::Printer own;
    ASSERT_NO_FATAL_FAILURE(toOwnCom1(own));
    click(NavNext);
    ASSERT_EQ(robot.boxes.size(), 1u);
    EXPECT_EQ(robot.boxes[0].text, "Another copy of Kestrup (process " + std::to_string(child->processId()) +
                                       ") is installing and writes the log file \"" +
                                       WizardSettings::LogFilePath() +
                                       "\". Nothing was installed. Click Install again when that copy has "
                                       "finished installing.");
    EXPECT_EQ(wizard->CurrentStep(), StepSerialPort);
    EXPECT_EQ(caption(), "Select serial port - Kestrup");
    EXPECT_TRUE(own.receivedLines().isEmpty());
    EXPECT_EQ(log(), childLog);

    ASSERT_NO_FATAL_FAILURE(signalChild(SIGHUP));
    EXPECT_EQ(childEnds(), 128 + SIGHUP) << output;
    EXPECT_EQ(output.find("box: "), std::string::npos) << output;
    EXPECT_EQ(recordsAfterEnd("SIGHUP"), "The installation was stopped by SIGHUP.\n"
                                         "Not updated:\n"
                                         "Com1 (Printer on com1): Error: The operation was cancelled.(113)\n")
        << log();
    EXPECT_EQ(log().find("(127)"), std::string::npos) << log();
    EXPECT_TRUE(printer->storedKernels().isEmpty());

    click(NavNext);
    EXPECT_EQ(robot.boxes.size(), 1u) << robot.boxTexts().back();
    EXPECT_EQ(wizard->CurrentStep(), StepFinished);
    EXPECT_FALSE(own.storedKernels().isEmpty());
    EXPECT_EQ(log().find("Kestrup was ended by"), std::string::npos) << log();
}

// A copy on the page its run ended on installs nothing: a second copy
// installs at once, beside it.
TEST_F(OtherProcessTest, ACopyWhoseRunHasEndedLetsASecondCopyInstall) {
    ASSERT_NO_FATAL_FAILURE(openPrinter());
    ASSERT_NO_FATAL_FAILURE(startChild("end"));
    ASSERT_TRUE(childSays("ended " + std::to_string(StepFinished))) << output;

    PrinterSim::Printer own;
    ASSERT_NO_FATAL_FAILURE(toOwnCom1(own));
    click(NavNext);
    EXPECT_TRUE(robot.boxes.empty()) << robot.boxTexts().front();
    EXPECT_EQ(wizard->CurrentStep(), StepFinished);
    EXPECT_FALSE(own.storedKernels().isEmpty());
    EXPECT_EQ(child->state(), QProcess::Running);
    ASSERT_NO_FATAL_FAILURE(signalChild(SIGTERM));
    EXPECT_EQ(childEnds(), 128 + SIGTERM) << output;
}

// The window opens whole on the screen's free area, frame and all, and never
// below its minimum size: 1280x1024 at scale 2 leaves it 640x512, a screen
// smaller than the minimum gets the minimum, a large one the window's own size.
TEST_F(OtherProcessTest, TheWindowOpensWholeOnASmallScreenAndNeverBelowItsMinimum) {
    enum Fit { TakesTheRoom, AtItsMinimum, AtItsOwnSize };
    struct Screen {
        int width, height;
        const char* scale;
        Fit fit;
    };
    for (const Screen& screen : {Screen{1280, 1024, "2", TakesTheRoom}, Screen{400, 300, "1", AtItsMinimum},
                                 Screen{1920, 1080, "1", AtItsOwnSize}}) {
        SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height) + "@" + screen.scale);
        const std::string config = folder_ / "screen.json";
        std::ofstream(config) << "{\"screens\": [{\"name\": \"small\", \"x\": 0, \"y\": 0, \"width\": "
                              << screen.width << ", \"height\": " << screen.height << "}]}";
        ASSERT_NO_FATAL_FAILURE(
            startChild("size", {{"QT_QPA_PLATFORM", QString::fromStdString("offscreen:configfile=" + config)},
                                {"QT_SCALE_FACTOR", screen.scale}}));
        ASSERT_EQ(childEnds(), 0) << output;
        const auto opened = WindowOpened::Read(output);
        ASSERT_TRUE(opened) << output;
        const auto& [window, available, size, minimum] = *opened;
        const int scale = std::stoi(screen.scale);
        ASSERT_EQ(available, QRect(0, 0, screen.width / scale, screen.height / scale)) << output;
        EXPECT_EQ(size, size.expandedTo(minimum)) << output;
        if (screen.fit == AtItsMinimum) {
            EXPECT_EQ(size, minimum) << output;
            continue;
        }
        EXPECT_TRUE(available.contains(window)) << output;
        if (screen.fit == AtItsOwnSize) {
            EXPECT_EQ(size, QSize(720, 520)) << output;
        } else {
            EXPECT_GT(size.width(), available.width() * 9 / 10) << output;
            EXPECT_GT(size.height(), available.height() * 8 / 10) << output;
        }
    }
}
