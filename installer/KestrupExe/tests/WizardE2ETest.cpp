// Whole runs of the wizard against simulated printers behind simulated print servers.
#include "WizardFixture.h"

#include <functional>
#include <optional>
#include <utility>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStringDecoder>
#include <QTest>
#include <QTimer>

#include "Chunkery/FlashFile.h"
#include "HubletSimProcess.h"
#include "KestrupExe/WizardSettings.h"
#include "KestrupExe/ctlConnectionType.h"
#include "Pickett/ctlInstFileFinder.h"
#include "Printer.h"
#include "Renova/EngineSettings.h"
#include "Renova/Enums.h"
#include "Scrivel/KSDoc.h"
#include "TempFolder.h"
#include "files/FileContents.h"
#include "files/ReplacementFile.h"
#include "messages/MessagePump.h"
#include "seams/Seams.h"
#include "ui/ListView.h"
#include "ui/Shell.h"

using namespace Kestrup;

namespace {

// Test fixture for whole wizard runs. The startFleet and toCom1 helpers build the simulated
// printers and the overrides that point the wizard at them. toConnectionPage, toBothPrinters and
// toCom1 then click through the pages. The fields below record what the robot saw in dialogs and
// message boxes. The tests then check these records, the report pages, the log file and the
// simulators' state.
class WizardE2ETest : public WizardFixture {
protected:
    // Two printers on 127.0.0.2 and 127.0.0.3, each behind its print server.
    void startFleet(const char* firstVersion = "8.10",
                    const PrinterSim::Profile& secondProfile = PrinterSim::Profile::forVersion("8.10"),
                    const PrinterSim::FaultPlan& secondFaults = {}) {
        // Uses the first printer's version string as its whole profile, with no faults; the second
        // printer keeps whatever profile and faults the caller gave.
        startFleet(PrinterSim::Profile::forVersion(firstVersion), {}, secondProfile, secondFaults);
    }
    void startFleet(const PrinterSim::Profile& firstProfile, const PrinterSim::FaultPlan& firstFaults,
                    const PrinterSim::Profile& secondProfile = PrinterSim::Profile::forVersion("8.10"),
                    const PrinterSim::FaultPlan& secondFaults = {}) {
        // Each call builds new simulators, so a loop that calls startFleet once per round drops
        // the previous round's printers here.
        first = std::make_unique<PrinterSim::Printer>(firstProfile, firstFaults);
        second = std::make_unique<PrinterSim::Printer>(secondProfile, secondFaults);
        // A failed ASSERT returns only from this helper. The two loopback addresses are the ones
        // the print-server simulator below announces and the report texts name.
        ASSERT_TRUE(first->listen("127.0.0.2")) << first->errorString().toStdString();
        ASSERT_TRUE(second->listen("127.0.0.3")) << second->errorString().toStdString();
        sim = std::make_unique<HubletSim::HubletSimProcess>(
            HUBLET_SIM_PROGRAM,
            std::vector<std::string>{
                "--port", "0", "--community", "caddis", "--server",
                "address=127.0.0.2,name=Dispatch,status=4,port=" + std::to_string(first->port()), "--server",
                "address=127.0.0.3,name=Warehouse,status=4,port=" + std::to_string(second->port())});
        // Points the wizard's SNMP port at the simulator and its broadcast at the loopback range,
        // so discovery finds only the two simulated servers. emplace replaces any override from an
        // earlier call, and the override lasts until the optional is reset or the fixture is
        // destroyed.
        fleetSeams.emplace(Platform::Seams::TestOverride::Values{
            {"KESTRUP_SNMP_PORT", std::to_string(sim->port())}, {"KESTRUP_BROADCAST", "127.255.255.255"}});
    }

    // From the start to the connection page with the package or the firmware
    // image chosen. The firmware update asks for a user who may flash: the
    // robot logs in as admin.
    void toConnectionPage(bool firmwareOnly) {
        // Runs for every modal dialog the wizard opens during the run. Break-string dialogs are
        // answered with typed text. Every other dialog is treated as a login and answered as
        // admin/admin, after its pre-filled user name is recorded in logins. Moving focus onto
        // Abort first lets tests check that the wizard takes the keyboard back to the progress
        // list afterwards.
        robot.onForm = [this](QDialog& form) {
            // Where the wizard keeps the keyboard when a dialog comes up; then
            // the user Tabs onto Abort before answering it.
            focusAtDialogs.push_back(focusName());
            find<QPushButton>("cmdAbort")->setFocus();
            // The entry keeps the title and gains " serial" when the dialog shows its serial
            // settings. Network runs therefore record plain "Break string".
            if (form.windowTitle().startsWith("Break string")) {
                breakDialogs.push_back(
                    form.windowTitle().toStdString() +
                    (form.findChild<QWidget*>("PicSerialSettings")->isVisible() ? " serial" : ""));
                // The typed "<ESC>x<CR>" reaches the printer as the three bytes ESC, 'x', CR, as
                // APrinterThatIgnoresHelloIsAskedForItsBreakString checks with receivedBytes.
                form.findChild<QLineEdit*>("Text1")->setText("<ESC>x<CR>");
                UiRobot::click(form, "cmdSend");
                return;
            }
            // Records the wizard's caption and button states while the dialog is up, for instance
            // "Installation - Kestrup [Help](Cancel)(< &Back)(&Install)(&Exit)" at the first
            // login.
            duringRun.push_back(caption() + " " + buttons());
            // logins is empty only at the first login dialog since it was last cleared. The Help
            // click here is what leaves 30007 in help.shown in the two-printer package test.
            if (logins.empty()) {
                // Only Help works while the run goes on, and the window stays.
                click(NavHelp);
                EXPECT_FALSE(wizard->close());
                EXPECT_TRUE(wizard->isVisible());
                EXPECT_EQ(focusName(), "lvwActions");
                find<QPushButton>("cmdAbort")->setFocus();
            }
            // The user name the dialog came up with is kept before it is overwritten.
            logins.push_back(form.findChild<QLineEdit*>("txtUserName")->text().toStdString());
            form.findChild<QLineEdit*>("txtUserName")->setText("admin");
            form.findChild<QLineEdit*>("txtPassword")->setText("admin");
            UiRobot::click(form, "cmdOK");
        };
        // start() opens the wizard on its first page, and the first Next leads to the page with
        // the firmware-only checkbox and the distribution list.
        start();
        click(NavNext);
        if (firmwareOnly) {
            find<QCheckBox>("chkFirmwareOnly")->click();
            auto* images = find<Platform::Ui::ListView>("lstDistribution");
            // The list must hold exactly one entry; the click at its centre selects it as a user
            // would.
            ASSERT_EQ(images->ItemCount(), 1);
            QTest::mouseClick(images->viewport(), Qt::LeftButton, {},
                              images->visualItemRect(images->Items().front()).center());
            click(NavNext);
        } else {
            // An empty browseTo sets the package path directly; otherwise the folder dialog is
            // answered from robot.folderAnswers and the single listed package is clicked.
            if (browseTo.empty()) {
                find<Pickett::ctlInstFileFinder>("ctlInstFileFinder1")->setFilePath(package());
            } else {
                // Browse..., and a click on the one package listed there.
                robot.folderAnswers.push_back(browseTo);
                find<QPushButton>("cmdDistrBrowse")->click();
                auto* packages = find<Platform::Ui::ListView>("lstDistribution");
                ASSERT_EQ(packages->ItemCount(), 1);
                QTest::mouseClick(packages->viewport(), Qt::LeftButton, {},
                                  packages->visualItemRect(packages->Items().front()).center());
            }
            click(NavNext);
            // The licence page needs optAgree before Next moves on; the two Nexts that follow
            // reach the connection page.
            find<QRadioButton>("optAgree")->click();
            click(NavNext);
            click(NavNext);
        }
        ASSERT_EQ(caption(), "Connection type - Kestrup");
    }

    // From the start to the network page with both printers checked.
    void toBothPrinters(bool firmwareOnly = false) {
        ASSERT_NO_FATAL_FAILURE(toConnectionPage(firmwareOnly));
        // Connection type 2 leads to the network printer list, while type 1 leads to the serial
        // port page (see toCom1).
        find<ctlConnectionType>("ctlConnectionType1")->setConnectionType(2);
        click(NavNext);
        auto* found = find<Platform::Ui::ListView>("ListView1");
        // Discovery fills ListView1 in the background, so this polls until both simulated printers
        // are listed and prints the count if the wait runs out.
        ASSERT_TRUE(Platform::WaitUntil([&] { return found->ItemCount() >= 2; }, 8000)) << found->ItemCount();
        // Rows are keyed "IP" plus the address; checking both selects both printers for the run.
        for (const char* key : {"IP127.0.0.2", "IP127.0.0.3"})
            found->Item(key)->setCheckState(0, Qt::Checked);
        // In these button strings, square brackets mark the buttons the wizard offers at that
        // point and parentheses the ones it does not. Here Back and Install are offered before the
        // run.
        ASSERT_EQ(buttons(), "[Help][Cancel][< &Back][&Install](&Exit)");
    }

    // The folder that Browse... chooses for the package, instead of the
    // package being named; empty for the program folder's demo package.
    std::string browseTo;

    // find must succeed; a missing widget would be dereferenced here.
    Platform::Ui::ListView& progressList(const char* name) const {
        return *find<Platform::Ui::ListView>(name);
    }
    // Progress rows are keyed "P" plus the address, or "PCom1" for the serial printer. The tests
    // expect 2 for a printer that was updated and 0 for one that failed or was never started.
    int icon(const std::string& address) const {
        auto& printers = progressList("lvwPrinters");
        return printers.SmallIcon(printers.Item("P" + address));
    }
    // Each report page is found by its object name and read through its lblReportText label.
    std::string reportText(const char* report) const {
        return wizard->findChild<QWidget*>(report)->findChild<QLabel*>("lblReportText")->text().toStdString();
    }
    // Counts every start of "************" in the log. The next search begins one character later,
    // so overlapping runs count too: a line of 13 asterisks counts twice. The tests expect one
    // header per printer that was started, for example 2 when both network printers ran.
    int logHeaders() const {
        std::string log = Platform::Files::ReadFileContents(WizardSettings::LogFilePath());
        int count = 0;
        for (size_t at = log.find("************"); at != std::string::npos;
             at = log.find("************", at + 1))
            ++count;
        return count;
    }

    // Reads the whole log file again on each call, so it reflects writes made since the last call.
    std::string log() const { return Platform::Files::ReadFileContents(WizardSettings::LogFilePath()); }

    std::string focusName() const {
        QWidget* focus = wizard->focusWidget();
        // An empty name means no widget in the wizard has focus.
        return focus ? focus->objectName().toStdString() : std::string();
    }

    // Reads column 1 of the action row keyed "ID" plus the action number, or an empty string when
    // that row does not exist. The abort phases wait for this text to differ from "-".
    std::string status(int32_t action) const {
        auto& actions = progressList("lvwActions");
        auto* row = actions.Item("ID" + std::to_string(action));
        return row ? actions.Text(row, 1) : std::string();
    }

    // Clicks Abort with the mouse, once, as soon as `phase` holds; looked at
    // every few milliseconds while the run pumps. What the page showed at the
    // click is kept in `abortedAt`.
    void abortWhen(std::function<bool()> phase) {
        // abortedAt doubles as the once-only guard, so it must start empty for each run.
        abortedAt.clear();
        // Assigning a new timer destroys any previous one, and with it that timer's connection.
        abortWatch = std::make_unique<QTimer>();
        abortWatch->setInterval(5);
        QObject::connect(abortWatch.get(), &QTimer::timeout, [this, phase] {
            // Fires only while the wizard is on the installation step, and never after the first
            // click, even if the timer ticks again before stop().
            if (!abortedAt.empty() || wizard->CurrentStep() != StepInstallation || !phase())
                return;
            auto* abort = find<QPushButton>("cmdAbort");
            abortedAt = caption() + " " + abort->text().toStdString();
            // A real mouse click, so the wizard handles Abort from inside its running loop, as for
            // a user.
            QTest::mouseClick(abort, Qt::LeftButton);
            abortWatch->stop();
        });
        abortWatch->start();
    }

    // The run stopped at the user's abort, asking nothing more. Before the
    // flash: one error box with 113, the failure page, and the log saying
    // why. During the flash or the restart, which cannot be stopped: the
    // printer ends updated, no error, and the finish page says what the
    // abort stopped, if anything. `report` is the end page's text.
    void expectAborted(bool updated, const std::string& report) {
        // Proves the watcher clicked while the page read "Installation - Kestrup" and the button
        // read "&Abort".
        EXPECT_EQ(abortedAt, "Installation - Kestrup &Abort");
        EXPECT_TRUE(breakDialogs.empty());
        if (updated) {
            EXPECT_EQ(wizard->CurrentStep(), StepFinished);
            // When boxes is not empty, the first box's text is printed.
            EXPECT_TRUE(robot.boxes.empty()) << robot.boxTexts().front();
            EXPECT_EQ(reportText("ctlReportFinish"), report);
            EXPECT_EQ(log().find("(113)"), std::string::npos) << log();
            EXPECT_NE(log().find("Finalizing update"), std::string::npos) << log();
            return;
        }
        EXPECT_EQ(wizard->CurrentStep(), StepFailure);
        EXPECT_EQ(buttons(), "[Help][Cancel](< &Back)(&Install)[&Exit]");
        EXPECT_EQ(reportText("ctlReportErr"), report);
        // The ASSERT guards the boxes[0] reads below. The extra message prints the last box when
        // more than one came up.
        ASSERT_EQ(robot.boxes.size(), 1u) << robot.boxTexts().back();
        // Compares only the part before the printer line; without that separator, find gives npos
        // and substr keeps the whole text.
        EXPECT_EQ(robot.boxes[0].text.substr(0, robot.boxes[0].text.find("\n\nPrinter: ")),
                  "Error: The operation was cancelled.(113)");
        EXPECT_NE(log().find("Printer updater error: The operation was cancelled.(113)"), std::string::npos)
            << log();
    }
    // True if any screen the printer showed so far contains text.
    bool displayed(PrinterSim::Printer& printer, const char* text) const {
        for (const QByteArray& shown : printer.displayHistory())
            if (shown.contains(text))
                return true;
        return false;
    }
    // True if any line the printer received so far contains text.
    bool received(PrinterSim::Printer& printer, const char* text) const {
        for (const QByteArray& line : printer.receivedLines())
            if (line.contains(text))
                return true;
        return false;
    }

    // Polls the abort condition; created by abortWhen and destroyed first in TearDown.
    std::unique_ptr<QTimer> abortWatch;
    // Caption and Abort label at the moment of the click; empty until then.
    std::string abortedAt;
    // Folder holding the COM1 link; reset after the printer that opened it.
    std::unique_ptr<TempFolder> comDir;
    // Override that sends the wizard's COM port lookup to comDir.
    std::optional<Platform::Seams::TestOverride> comSeam;
    // The printer behind COM1, or null outside serial tests.
    std::unique_ptr<PrinterSim::Printer> serial;
    // User names the login dialogs came up with, one per login.
    std::vector<std::string> logins;
    // Caption and button states recorded at each login dialog.
    std::vector<std::string> duringRun;
    // Focused widget's name at each dialog, before the robot moves focus to Abort.
    std::vector<std::string> focusAtDialogs;
    // One entry per break-string dialog, as described in onForm.
    std::vector<std::string> breakDialogs;
    std::unique_ptr<PrinterSim::Printer> first, second;
    // Print-server simulator that announces the two network printers.
    std::unique_ptr<HubletSim::HubletSimProcess> sim;
    // Discovery overrides pointing the wizard at sim.
    std::optional<Platform::Seams::TestOverride> fleetSeams;

    void TearDown() override {
        // The timer's callback dereferences wizard, so the timer goes before the base fixture
        // tears the wizard down.
        abortWatch.reset();
        WizardFixture::TearDown();
        // The printer goes before the override and the folder that hold its COM1 link.
        serial.reset();
        comSeam.reset();
        comDir.reset();
    }

    // The printer on a pseudo-terminal linked as COM1, and the wizard on the
    // serial page with COM1 chosen.
    void toCom1(bool firmwareOnly,
                const PrinterSim::Profile& profile = PrinterSim::Profile::forVersion("8.10"),
                const PrinterSim::FaultPlan& faults = {}) {
        // Releases the previous round's printer and override before a new folder replaces comDir.
        serial.reset();
        comSeam.reset();
        comDir = std::make_unique<TempFolder>();
        // The wizard looks for its serial ports in this folder, where COM1 below is the only
        // entry.
        comSeam.emplace(Platform::Seams::TestOverride::Values{{"KESTRUP_COM_DIR", comDir->path()}});
        serial = std::make_unique<PrinterSim::Printer>(profile, faults);
        // The printer opens a pseudo-terminal linked at comDir/COM1; the error string is printed
        // if that fails.
        ASSERT_TRUE(serial->openSerial(QString::fromStdString(*comDir / "COM1")))
            << serial->errorString().toStdString();
        ASSERT_NO_FATAL_FAILURE(toConnectionPage(firmwareOnly));
        // Connection type 1 leads to the serial port page.
        find<ctlConnectionType>("ctlConnectionType1")->setConnectionType(1);
        click(NavNext);
        ASSERT_EQ(caption(), "Select serial port - Kestrup");
        auto& ports = *find<Platform::Ui::ListView>("lstSerialPorts");
        // Exactly one port is listed, keyed "com1:", and a click at its centre selects it.
        ASSERT_EQ(ports.ItemCount(), 1);
        auto* com1 = ports.Item("com1:");
        ASSERT_NE(com1, nullptr);
        QTest::mouseClick(ports.viewport(), Qt::LeftButton, {}, ports.visualItemRect(com1).center());
    }

    // A package or a bare firmware image to the printer on COM1.
    void installOnCom1(bool firmwareOnly) {
        // Stops here if the printer or the page could not be set up.
        ASSERT_NO_FATAL_FAILURE(toCom1(firmwareOnly));
        PrinterSim::Printer& printer = *serial;
        // Next on the serial page starts the run, which has ended by the time click returns, as
        // the checks below read the finished page.
        click(NavNext);
        EXPECT_TRUE(robot.boxes.empty()) << robot.boxTexts().front();
        EXPECT_EQ(wizard->CurrentStep(), StepFinished);
        EXPECT_EQ(caption(), "Finished! - Kestrup");
        auto& printers = progressList("lvwPrinters");
        ASSERT_EQ(printers.ItemCount(), 1);
        auto* row = printers.Item("PCom1");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(printers.Text(row), "Printer on com1");
        // The serial printer's progress row is keyed by "Com1", not by an address.
        EXPECT_EQ(icon("Com1"), 2);
        EXPECT_EQ(reportText("ctlReportFinish"), "The Wizard is finished with the installation");
        // One printer, one log header.
        EXPECT_EQ(logHeaders(), 1);
        EXPECT_TRUE(breakDialogs.empty());
        // The firmware was flashed (a package's after a login: a firmware job keeps the
        // printer's user); a package also copied its file.
        EXPECT_EQ(logins.size(), firmwareOnly ? 0u : 1u);
        EXPECT_NE(log().find("Firmware update finished"), std::string::npos) << log();
        EXPECT_FALSE(printer.storedKernels().isEmpty());
        // The package's HELLO.PRG is on the printer after a package run and absent after a
        // firmware-only run; the stored file names are printed on mismatch.
        EXPECT_EQ(printer.files().contains("c:demo/HELLO.PRG"), !firmwareOnly)
            << printer.files().keys().join(" ").toStdString();
    }
};

} // namespace

TEST_F(WizardE2ETest, APackageToBothNetworkPrintersEndsOnTheFinishPage) {
    // Default fleet: both printers at 8.10 with no faults.
    startFleet();
    toBothPrinters();
    // Install; both printers are handled before click returns.
    click(NavNext);
    EXPECT_EQ(wizard->CurrentStep(), StepFinished);
    EXPECT_EQ(caption(), "Finished! - Kestrup");
    EXPECT_EQ(buttons(), "[Help](Cancel)(< &Back)(&Install)[&Exit]");
    EXPECT_TRUE(robot.boxes.empty()) << robot.boxTexts().front();
    EXPECT_EQ(icon("127.0.0.2"), 2);
    EXPECT_EQ(icon("127.0.0.3"), 2);
    auto& actions = progressList("lvwActions");
    // The row keyed ID99 ends at "100 %".
    EXPECT_EQ(actions.Text(actions.Item("ID99"), 1), "100 %");
    EXPECT_EQ(reportText("ctlReportFinish"), "The Wizard is finished with the installation");
    EXPECT_EQ(logHeaders(), 2);
    // Each printer was flashed to the package's firmware after a login.
    EXPECT_EQ(logins.size(), 2u);
    EXPECT_EQ(duringRun.front(), "Installation - Kestrup [Help](Cancel)(< &Back)(&Install)(&Exit)");
    // One Help click, from the first login dialog, shows topic 30007.
    EXPECT_EQ(help.shown, std::vector<int32_t>{30007});
    std::string text = log();
    // Counts "Firmware update finished" in the log, expecting one per printer.
    size_t flashed = 0;
    for (size_t at = text.find("Firmware update finished"); at != std::string::npos;
         at = text.find("Firmware update finished", at + 1))
        ++flashed;
    EXPECT_EQ(flashed, 2u) << text;
    // Both printers received the package file.
    for (auto* printer : {first.get(), second.get()})
        EXPECT_TRUE(printer->files().contains("c:demo/HELLO.PRG"))
            << printer->files().keys().join(" ").toStdString();
}

TEST_F(WizardE2ETest, AFailureThatEveryPrinterWouldMeetEndsTheRunWithoutAQuestion) {
    // The UFF file went or lost a file of the package, the package document
    // was cut short, or the firmware image was, after the choice was made.
    const std::string uff = home() + "/" + DemoFiles::FlashFileName;
    const std::string image = home() + "/" + DemoFiles::FirmwareImage;
    // One case: which path to take, how to damage the files after the choice, and the error the
    // wizard must report.
    struct Damage {
        bool firmwareOnly;
        std::function<void()> damage;
        std::string error;
    };
    const std::vector<Damage> damages = {
        {false, [&] { std::filesystem::remove(uff); }, "Uff file is missing: \"" + uff + "\".(9999)"},
        {false,
         [&] {
             // The flash file is rewritten with only the kernel image, so the package's HELLO.PRG
             // is no longer in it.
             auto flash = Automation::New<Chunkery::FlashFile>();
             flash->AddResource(DemoFiles::KernelImage(), "", true);
             flash->FlashWrite(uff);
         },
         "The package document is damaged: its file \"HELLO.PRG\" is not in its UFF file \"" + uff +
             "\".(9999)"},
        {false, [&] { std::filesystem::resize_file(package(), 400); },
         "The package document is damaged: it ends before its last element closes. Package document: \"" +
             package() + "\".(9999)"},
        {true, [&] { std::filesystem::resize_file(image, 20); },
         "Invalid firmware file: \"" + image + "\".(9999)"},
    };
    startFleet();
    // One fleet serves every case; none of them reaches a printer.
    for (const auto& [firmwareOnly, damage, error] : damages) {
        SCOPED_TRACE(error);
        robot.boxes.clear();
        // Fresh demo files undo the previous case's damage before the wizard reads them.
        DemoFiles::WriteDemoFiles(home());
        ASSERT_NO_FATAL_FAILURE(toBothPrinters(firmwareOnly));
        // Damage is done after the choice on earlier pages, just before Install.
        damage();
        click(NavNext);
        // Only the first printer's box appears. The error holds for every printer, so no continue
        // question follows and the second printer is listed as not started.
        EXPECT_EQ(robot.boxTexts(),
                  std::vector<std::string>{"Kestrup|Error: " + error + "\n\nPrinter: 127.0.0.2 (Dispatch)"});
        EXPECT_EQ(wizard->CurrentStep(), StepFailure);
        EXPECT_EQ(reportText("ctlReportErr"), "An error has occurred: no printer was updated.\n\n"
                                              "Not updated:\n127.0.0.2 (Dispatch): Error: " +
                                                  error +
                                                  "\n\n"
                                                  "Not started:\n127.0.0.3 (Warehouse)\n\n"
                                                  "See the log file for more information.");
        // Neither printer was connected to.
        EXPECT_EQ(first->connections(), 0);
        EXPECT_EQ(second->connections(), 0);
        // Drops the wizard so the next case's start() begins on a new one.
        wizard.reset();
    }
}

TEST_F(WizardE2ETest, AFailedFirstPrinterAsksWhetherToGoOn) {
    // Runs the same failure once answering Yes to the continue question and once answering No.
    for (int32_t answer : {Platform::MsgBoxResult::Yes, Platform::MsgBoxResult::No}) {
        SCOPED_TRACE(answer);
        // A language version below 7.00 fails the job with 9999.
        startFleet("6.50");
        robot.boxes.clear();
        // Box answers are used in order: OK for the error box, then the round's answer for the
        // question.
        robot.boxAnswers = {Platform::MsgBoxResult::OK, answer};
        toBothPrinters();
        click(NavNext);
        ASSERT_EQ(robot.boxes.size(), 2u);
        EXPECT_EQ(robot.boxes[0].title, "Kestrup");
        EXPECT_EQ(robot.boxes[0].text, "Error: Firmware check failed(9999)\n\nPrinter: 127.0.0.2 (Dispatch)");
        EXPECT_EQ(robot.boxes[1].text,
                  "The update of 127.0.0.2 (Dispatch) failed. The next printer is 127.0.0.3 "
                  "(Warehouse).\n\nDo you want to continue the update?");
        // The question is a Yes/No box.
        EXPECT_EQ(robot.boxes[1].style, Platform::MsgBoxStyle::YesNo);
        // The failed printer loses its running arrow.
        EXPECT_EQ(icon("127.0.0.2"), 0);
        if (answer == Platform::MsgBoxResult::Yes) {
            // Not the page of a full success: it names the printer that was not updated.
            EXPECT_EQ(wizard->CurrentStep(), StepFinished);
            EXPECT_EQ(reportText("ctlReportFinish"),
                      "The Wizard is finished with the installation, but not every printer was updated.\n\n"
                      "Not updated:\n127.0.0.2 (Dispatch): Error: Firmware check failed(9999)\n\n"
                      "Updated:\n127.0.0.3 (Warehouse)\n\nSee the log file for more information.");
            EXPECT_EQ(icon("127.0.0.3"), 2);
            // Both printers were started, so two log headers.
            EXPECT_EQ(logHeaders(), 2);
        } else {
            EXPECT_EQ(wizard->CurrentStep(), StepFailure);
            EXPECT_EQ(caption(), "Installation - Kestrup");
            EXPECT_EQ(buttons(), "[Help][Cancel](< &Back)(&Install)[&Exit]");
            EXPECT_EQ(reportText("ctlReportErr"),
                      "An error has occurred: no printer was updated.\n\n"
                      "Not updated:\n127.0.0.2 (Dispatch): Error: Firmware check failed(9999)\n\n"
                      "Not started:\n127.0.0.3 (Warehouse)\n\nSee the log file for more information.");
            EXPECT_EQ(icon("127.0.0.3"), 0);
            // With No, the second printer was never connected to and the log has one header.
            EXPECT_EQ(second->connections(), 0);
            EXPECT_EQ(logHeaders(), 1);
        }
        // Drops the wizard before the next round's start().
        wizard.reset();
    }
}

TEST_F(WizardE2ETest, APrinterThatIgnoresHelloIsAskedForItsBreakString) {
    // Short hello time-out so the failed hello reaches the break-string dialog quickly.
    Renova::WriteTimeout(Renova::TS_TimeOut, 1000);
    // The package's break string does not stop this printer's program; the one typed does.
    PrinterSim::Profile blocked = PrinterSim::Profile::forVersion("8.10");
    blocked.breakString = "\x1bx\r";
    // Only the second printer needs the break; the first one answers hello normally.
    startFleet("8.10", blocked, PrinterSim::FaultPlan{*PrinterSim::Fault::parse("hello-needs-break")});
    // Keeps the raw bytes the second printer receives, for receivedBytes below.
    second->recordInput(true);
    toBothPrinters();
    click(NavNext);
    EXPECT_EQ(wizard->CurrentStep(), StepFinished);
    // One dialog, without " serial" because this is a network run.
    EXPECT_EQ(breakDialogs, std::vector<std::string>{"Break string"});
    // After every dialog the keyboard went back to the progress, off Abort.
    EXPECT_EQ(focusAtDialogs, (std::vector<std::string>(3, "lvwActions")));
    EXPECT_TRUE(second->receivedBytes().contains("\x1bx\r"));
    EXPECT_EQ(icon("127.0.0.3"), 2);
}

TEST_F(WizardE2ETest, AFirmwareImageToBothNetworkPrinters) {
    startFleet();
    // A stopped update left the first printer at 1 x 1: the end page says so.
    ASSERT_TRUE(first->setSetupValue("MEDIA,MEDIA SIZE,WIDTH", "1"));
    ASSERT_TRUE(first->setSetupValue("MEDIA,MEDIA SIZE,LENGTH", "1"));
    // Firmware-only path: the image is chosen instead of a package.
    toBothPrinters(true);
    click(NavNext);
    EXPECT_EQ(wizard->CurrentStep(), StepFinished);
    EXPECT_EQ(
        reportText("ctlReportFinish"),
        "The Wizard is finished with the installation\n\nUpdated:\n127.0.0.2 (Dispatch): The media size of "
        "the printer was 1 x 1: an update that was stopped left it so. Set \"MEDIA,MEDIA SIZE,WIDTH\" and "
        "\"MEDIA,MEDIA SIZE,LENGTH\" to the size of its media by hand.\n127.0.0.3 (Warehouse)\n\nSee the "
        "log file for more information.");
    EXPECT_TRUE(robot.boxes.empty()) << robot.boxTexts().front();
    EXPECT_EQ(icon("127.0.0.2"), 2);
    EXPECT_EQ(icon("127.0.0.3"), 2);
    auto& actions = progressList("lvwActions");
    // Firmware runs list the "Read firmware file" action under ID12.
    EXPECT_EQ(actions.Text(actions.Item("ID12")), "Read firmware file");
    // A firmware job keeps the printer's user, who may flash.
    EXPECT_TRUE(logins.empty());
    EXPECT_EQ(logHeaders(), 2);
}

TEST_F(WizardE2ETest, APackageToThePrinterOnCom1) {
    // Package path; checks are in installOnCom1.
    installOnCom1(false);
}

TEST_F(WizardE2ETest, AFirmwareToThePrinterOnCom1) {
    // Firmware-only path; checks are in installOnCom1.
    installOnCom1(true);
}

TEST_F(WizardE2ETest, AFailedSerialRunNamesTheFileAndThePrinterAndTheFailurePageItsLog) {
    // The UFF file went after the package was chosen.
    ASSERT_NO_FATAL_FAILURE(toCom1(false));
    // The flash file is removed after the package was chosen on an earlier page.
    std::filesystem::remove(home() + "/" + DemoFiles::FlashFileName);
    click(NavNext);
    EXPECT_EQ(robot.boxTexts(), std::vector<std::string>{"Kestrup|Error: Uff file is missing: \"" + home() +
                                                         "/" + DemoFiles::FlashFileName +
                                                         "\".(9999)\n\nPrinter: Com1 (Printer on com1)"});
    EXPECT_EQ(wizard->CurrentStep(), StepFailure);
    // This run wrote the log: the page sends the user there, and names the error.
    EXPECT_EQ(
        reportText("ctlReportErr"),
        "An error has occurred. See the log file for more information about the error.\n\nNot updated:\n"
        "Com1 (Printer on com1): Error: Uff file is missing: \"" +
            home() + "/" + DemoFiles::FlashFileName + "\".(9999)");
    // The log was written, so the report's log button is offered.
    EXPECT_TRUE(find<QWidget>("ctlReportErr")->findChild<QPushButton*>("cmdLogFile")->isEnabled());
}

TEST_F(WizardE2ETest, ARunThatCouldNotWriteItsLogSaysWhatFailedOnTheFailurePage) {
    // A directory where the log file should be makes the wizard's open of the log fail.
    std::filesystem::create_directory(WizardSettings::LogFilePath());
    ASSERT_NO_FATAL_FAILURE(toCom1(false));
    click(NavNext);
    ASSERT_EQ(robot.boxes.size(), 1u);
    const std::string error = "Path/File access error: cannot open the log file \"" +
                              WizardSettings::LogFilePath() + "\" (Is a directory)";
    // The open failure is reported with 75 and the printer's line.
    EXPECT_EQ(robot.boxes[0].text, "Error: " + error + "(75)\n\nPrinter: Com1 (Printer on com1)");
    EXPECT_EQ(wizard->CurrentStep(), StepFailure);
    // Without a log, the failure page names the error itself and does not send the user to the
    // log.
    EXPECT_EQ(reportText("ctlReportErr"), "An error has occurred: " + error);
    EXPECT_FALSE(find<QWidget>("ctlReportErr")->findChild<QPushButton*>("cmdLogFile")->isEnabled());
}

TEST_F(WizardE2ETest, AnAbortClickedInAnyPhaseOfANetworkRunEndsItBeforeTheNextPrinter) {
    // A printer that waits for a break string the package does not have: its
    // hello would wait out the whole time-out (ten minutes, beyond the
    // test's limit), which the abort must cut short.
    PrinterSim::Profile blocked = PrinterSim::Profile::forVersion("8.10");
    blocked.breakString = "\x1bx\r";
    // Builds a fault plan with one parsed fault.
    const auto fault = [](const char* name) {
        return PrinterSim::FaultPlan{*PrinterSim::Fault::parse(name)};
    };
    // One round: its name, the first printer's profile and faults, and the condition that triggers
    // the abort click.
    struct Phase {
        const char* name;
        PrinterSim::Profile profile;
        PrinterSim::FaultPlan faults;
        std::function<bool()> when;
    };
    const PrinterSim::Profile plain = PrinterSim::Profile::forVersion("8.10");
    // connect: the hello of a printer that waits for a break string; upload: while the printer
    // still holds part of BIG.BIN; flash: while a slowed flash shows "Storing Kernel"; reboot:
    // while the printer restarts.
    const std::vector<Phase> phases = {
        {"connect", blocked, fault("hello-needs-break"),
         [this] { return status(Renova::AI_Connecting) != "-"; }},
        {"upload", plain, {}, [this] { return received(*first, "BIG.BIN") && first->heldUploadBytes() > 0; }},
        {"flash", plain, fault("slow-flakef"), [this] { return displayed(*first, "Storing Kernel"); }},
        {"reboot", plain, {}, [this] { return first->rebooting(); }},
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        // Set each round, so the connect phase can end only through the abort.
        Renova::WriteTimeout(Renova::TS_TimeOut, 600000);
        robot.boxes.clear();
        breakDialogs.clear();
        logins.clear();
        // Fresh demo files for each round.
        DemoFiles::WriteDemoFiles(home());
        const std::string name = phase.name;
        if (name == "upload") {
            // A 4 << 20 = 4,194,304-byte file keeps the upload going long enough for the watcher
            // to see it.
            ASSERT_NO_FATAL_FAILURE(addBigFile(4 << 20));
        }
        // New printers each round; the second always gets the default profile and no faults.
        startFleet(phase.profile, phase.faults);
        ASSERT_NO_FATAL_FAILURE(toBothPrinters());
        // Starts the watcher before Install; the click returns only after the run has ended.
        abortWhen(phase.when);
        click(NavNext);
        // The printer keeps what the phase had not yet replaced: a kernel is
        // stored only once the flash began, and the printer restarts only in
        // the reboot; the next printer is never reached.
        const bool flashed = name == "flash" || name == "reboot";
        expectAborted(flashed, flashed ? "The installation was stopped by Abort.\n\n"
                                         "Not started:\n127.0.0.3 (Warehouse)\n\n"
                                         "Updated:\n127.0.0.2 (Dispatch)\n\n"
                                         "See the log file for more information."
                                       : "The installation was stopped by Abort.\n\n"
                                         "Not updated:\n127.0.0.2 (Dispatch): Error: The operation was "
                                         "cancelled.(113)\n\n"
                                         "Not started:\n127.0.0.3 (Warehouse)\n\n"
                                         "See the log file for more information.");
        // A kernel is stored only in the rounds that reached the flash.
        EXPECT_EQ(first->storedKernels().isEmpty(), !flashed);
        EXPECT_EQ(displayed(*first, "Rebooting"), flashed);
        if (name == "connect") {
            EXPECT_FALSE(first->files().contains("c:demo/HELLO.PRG"));
            // The abort came during the hello, before the wizard asked for a break string.
            EXPECT_EQ(log().find("Request break string"), std::string::npos) << log();
        }
        // No question after the abort: the login comes only before the flash.
        EXPECT_EQ(logins.size(), flashed ? 1u : 0u);
        // Updated printers show icon 2; the second printer is never started.
        EXPECT_EQ(icon("127.0.0.2"), flashed ? 2 : 0);
        EXPECT_EQ(icon("127.0.0.3"), 0);
        EXPECT_EQ(second->connections(), 0);
        // One header: only the first printer was started.
        EXPECT_EQ(logHeaders(), 1);
        wizard.reset();
    }
}

TEST_F(WizardE2ETest, AnAbortClickedInAnyPhaseOfASerialRunEndsIt) {
    // Found at the last speed the search tries, the printer keeps the search long.
    PrinterSim::Profile slowLine = PrinterSim::Profile::forVersion("8.10");
    // 2400 is the line speed the comment above says the search tries last.
    slowLine.baudRate = 2400;
    const PrinterSim::Profile plain = PrinterSim::Profile::forVersion("8.10");
    struct Phase {
        const char* name;
        PrinterSim::Profile profile;
        PrinterSim::FaultPlan faults;
        std::function<bool()> when;
    };
    const std::vector<Phase> phases = {
        {"connect", slowLine, {}, [this] { return status(Renova::AI_Connecting) != "-"; }},
        {"upload", plain, {}, [this] { return received(*serial, "BIG.BIN"); }},
        {"flash", plain, PrinterSim::FaultPlan{*PrinterSim::Fault::parse("slow-flakef")},
         [this] { return displayed(*serial, "Storing Kernel"); }},
        {"reboot", plain, {}, [this] { return serial->rebooting(); }},
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        // Resets what expectAborted checks; breakDialogs is not cleared here, and expectAborted
        // expects it empty.
        robot.boxes.clear();
        logins.clear();
        DemoFiles::WriteDemoFiles(home());
        const std::string name = phase.name;
        if (name == "upload") {
            // A 1 << 20 = 1,048,576-byte file for the serial upload round.
            ASSERT_NO_FATAL_FAILURE(addBigFile(1 << 20));
        }
        // New pseudo-terminal printer with the round's profile each round.
        ASSERT_NO_FATAL_FAILURE(toCom1(false, phase.profile, phase.faults));
        abortWhen(phase.when);
        click(NavNext);
        // Flash and reboot rounds end with the printer updated.
        const bool flashed = name == "flash" || name == "reboot";
        // The abort came too late to stop anything: the printer was updated.
        expectAborted(flashed, flashed ? "The Wizard is finished with the installation\n\n"
                                         "The printer was updated: the Abort came when its update could no "
                                         "longer be stopped.\n\n"
                                         "Updated:\nCom1 (Printer on com1)\n\n"
                                         "See the log file for more information."
                                       : "The installation was stopped by Abort.\n\n"
                                         "Not updated:\nCom1 (Printer on com1): Error: The operation was "
                                         "cancelled.(113)\n\n"
                                         "See the log file for more information.");
        // A stored kernel and a shown "Rebooting" appear only in the flash and reboot rounds.
        EXPECT_EQ(serial->storedKernels().isEmpty(), !flashed);
        EXPECT_EQ(displayed(*serial, "Rebooting"), flashed);
        if (name == "connect") {
            // The search itself stopped: the engine never spoke to the printer.
            EXPECT_FALSE(serial->files().contains("c:demo/HELLO.PRG"));
            // No "Connect to printer" in the log: the abort ended the speed search.
            EXPECT_EQ(log().find("Connect to printer"), std::string::npos) << log();
        }
        // Icon 2 when updated, 0 when stopped.
        EXPECT_EQ(icon("Com1"), flashed ? 2 : 0);
        wizard.reset();
    }
}

TEST_F(WizardE2ETest, OnlyAFailedNetworkPrinterWithAnotherAfterItIsAskedWhetherToGoOn) {
    // The last printer fails (its language is too old): the box, then the
    // finish page that names it.
    startFleet("8.10", PrinterSim::Profile::forVersion("6.50"));
    toBothPrinters();
    click(NavNext);
    ASSERT_EQ(robot.boxes.size(), 1u) << robot.boxTexts().back();
    EXPECT_NE(robot.boxes[0].text.find("(9999)"), std::string::npos) << robot.boxes[0].text;
    EXPECT_EQ(wizard->CurrentStep(), StepFinished);
    // The finish page names the failed last printer under "Not updated".
    EXPECT_NE(reportText("ctlReportFinish")
                  .find("Not updated:\n127.0.0.3 (Warehouse): Error: Firmware check failed(9999)"),
              std::string::npos)
        << reportText("ctlReportFinish");
    EXPECT_EQ(icon("127.0.0.2"), 2);
    EXPECT_EQ(icon("127.0.0.3"), 0);
    // Drops the wizard before the second part.
    wizard.reset();

    // A component's own errors are negative, and fail the printer as any other.
    robot.boxes.clear();
    // OK for the error box, then No to the continue question.
    robot.boxAnswers = {Platform::MsgBoxResult::OK, Platform::MsgBoxResult::No};
    Renova::WriteTimeout(Renova::TS_TimeOut, 1000);
    PrinterSim::Profile blocked = PrinterSim::Profile::forVersion("8.10");
    blocked.breakString = "\x1bx\r";
    // The first printer now needs a break string, so a dialog comes up during its hello.
    startFleet(blocked, PrinterSim::FaultPlan{*PrinterSim::Fault::parse("hello-needs-break")});
    toBothPrinters();
    // A component error code, built from ObjectErrorBase.
    const int32_t failure = Automation::ObjectErrorBase + 7;
    // Replaces the robot's dialog handler set by toConnectionPage: the first dialog raises the
    // error instead of being answered.
    robot.onForm = [&](QDialog&) { Automation::raise(failure, "frmBreakStrings", "The dialog failed"); };
    click(NavNext);
    ASSERT_EQ(robot.boxes.size(), 2u);
    // The raised description and code appear in the box with the printer's line.
    EXPECT_EQ(robot.boxes[0].text,
              "Error: The dialog failed(" + std::to_string(failure) + ")\n\nPrinter: 127.0.0.2 (Dispatch)");
    EXPECT_EQ(robot.boxes[1].text, "The update of 127.0.0.2 (Dispatch) failed. The next printer is 127.0.0.3 "
                                   "(Warehouse).\n\nDo you want to continue the update?");
    // After No, the run ends on the failure page without connecting to the second printer.
    EXPECT_EQ(wizard->CurrentStep(), StepFailure);
    EXPECT_EQ(second->connections(), 0);
}

TEST_F(WizardE2ETest, ASerialRunWithoutAChosenPortDoesNotStart) {
    ASSERT_NO_FATAL_FAILURE(toCom1(false));
    // The port's choice is gone without the page hearing of it (a port that
    // went as Install was pressed).
    {
        // Holds back ctlSerialPorts1's signals while the selection is cleared, until the end of
        // this block.
        QSignalBlocker quiet(find<QWidget>("ctlSerialPorts1"));
        find<Platform::Ui::ListView>("lstSerialPorts")->clearSelection();
    }
    click(NavNext);
    EXPECT_EQ(wizard->CurrentStep(), StepFailure);
    EXPECT_EQ(reportText("ctlReportErr"), "An error has occurred: No serial port is selected.");
    // The run failed before any line went to the printer.
    EXPECT_TRUE(serial->receivedLines().isEmpty());
}

TEST_F(WizardE2ETest, AFailedSerialPrinterEndsTheRunWithoutAQuestion) {
    // A 6.50 printer fails the firmware check on the serial line.
    ASSERT_NO_FATAL_FAILURE(toCom1(false, PrinterSim::Profile::forVersion("6.50")));
    click(NavNext);
    // One box only: a serial run has no next printer to ask about.
    ASSERT_EQ(robot.boxes.size(), 1u) << robot.boxTexts().back();
    EXPECT_NE(robot.boxes[0].text.find("(9999)"), std::string::npos) << robot.boxes[0].text;
    EXPECT_EQ(wizard->CurrentStep(), StepFailure);
    // The failed printer's icon is 0.
    EXPECT_EQ(icon("Com1"), 0);
}

namespace {

bool validUtf8(const std::string& text) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Decodes the whole string in one call; QByteArrayView takes an explicit length, so embedded
    // NULs are included.
    const QString decoded = decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    // False on any decoding error and also for empty text, so an empty log fails the check.
    return !decoder.hasError() && !decoded.isEmpty();
}

} // namespace

TEST_F(WizardE2ETest, FoldersNamedInAnyScriptAreBrowsedToShownLoggedAndOpenedAsTheyAre) {
    // Folder names in Latin with diacritics, Cyrillic, CJK and Greek scripts.
    for (const std::string name : {"Übung – Grüße ß", "Pakete ärger Документы", "資料 Ελληνικά"}) {
        SCOPED_TRACE(name);
        // The program folder, where the log goes, and the package's folder in it.
        const std::string programFolder = folder_ / ("Programm " + name);
        browseTo = programFolder + "/" + name;
        // The package's folder and its demo files go inside the program folder.
        std::filesystem::create_directories(browseTo);
        DemoFiles::WriteDemoFiles(browseTo);
        // KESTRUP_HOME points the wizard at this round's program folder, for this iteration only.
        Platform::Seams::TestOverride seams{{"KESTRUP_HOME", programFolder}};
        robot.boxes.clear();
        // Browse is used, since browseTo is set.
        ASSERT_NO_FATAL_FAILURE(toCom1(false));

        auto* label = find<QLabel>("lblCurrDir");
        EXPECT_EQ(label->toolTip(), QString::fromStdString(browseTo));
        // The label shows the full path or, when it is shortened, "/.../" followed by the last
        // folder name; the tooltip always holds the full path.
        EXPECT_TRUE(label->text() == QString::fromStdString("Current Directory: " + browseTo) ||
                    label->text() == QString::fromStdString("Current Directory: /.../" + name))
            << label->text().toStdString();

        // The UFF file went after the package was chosen: the box and the log name it.
        const std::string uff = browseTo + "/" + DemoFiles::FlashFileName;
        // The flash file is removed after the choice, so the run fails and both the box and the
        // log name the path.
        std::filesystem::remove(uff);
        click(NavNext);
        const std::string missing = "Uff file is missing: \"" + uff + "\".";
        EXPECT_EQ(robot.boxTexts(), std::vector<std::string>{"Kestrup|Error: " + missing +
                                                             "(9999)\n\nPrinter: Com1 (Printer on com1)"});
        ASSERT_EQ(wizard->CurrentStep(), StepFailure);
        // The log goes to KS_LOG.TXT in the program folder.
        const std::string logFile = programFolder + "/KS_LOG.TXT";
        ASSERT_EQ(WizardSettings::LogFilePath(), logFile);
        // The log must be valid UTF-8 and contain the same message as the box.
        EXPECT_TRUE(validUtf8(log())) << log();
        EXPECT_NE(log().find(missing), std::string::npos) << log();

        // "View log..." opens that file; where nothing opens it, a box names it.
        std::vector<std::string> opened;
        // The opener returns true only on its first call, so the second click goes down the path
        // where nothing opens the log. The previous opener is kept to be restored.
        auto desktop = Platform::Ui::setDocumentOpener([&](const std::string& path) {
            opened.push_back(path);
            return opened.size() == 1;
        });
        auto* viewLog = find<QWidget>("ctlReportErr")->findChild<QPushButton*>("cmdLogFile");
        viewLog->click();
        // The second click, whose open fails, adds the box that names the file.
        viewLog->click();
        Platform::Ui::setDocumentOpener(desktop);
        // Both clicks passed the same log path.
        EXPECT_EQ(opened, (std::vector<std::string>{logFile, logFile}));
        // Two boxes: the run's error, then the failed open.
        ASSERT_EQ(robot.boxes.size(), 2u);
        EXPECT_EQ(robot.boxes[1].text, "No program is set up to open text files. The log file is " + logFile +
                                           ": open it with any text editor.");
        // Drops the wizard before the next round.
        wizard.reset();
    }
}

TEST_F(WizardE2ETest, APackageBrowsedToInAFolderNamedInTwoScriptsIsInstalled) {
    // A folder with Cyrillic and German letters, browsed to instead of named.
    browseTo = folder_ / "Pakete ärger Документы";
    std::filesystem::create_directories(browseTo);
    DemoFiles::WriteDemoFiles(browseTo);
    installOnCom1(false);
    // The chosen path is the browsed folder plus the package document's name.
    EXPECT_EQ(find<Pickett::ctlInstFileFinder>("ctlInstFileFinder1")->FilePath(),
              browseTo + "/" + DemoFiles::PackageDocument);
    // The log written during the install must be valid UTF-8.
    EXPECT_TRUE(validUtf8(log())) << log();
}
