// The wizard in a real X window (run under xvfb-run with the xcb platform):
// both demo installs walked with the keyboard alone, keys going where the
// focus is, with screenshots of every page and dialog at the window's
// default size and at the smallest it allows (KESTRUP_SCREENSHOTS names
// their folder).
#include "WizardFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QProcess>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include "Brindle/FileTransfer.h"
#include "HubletSimProcess.h"
#include "KestrupExe/RunOutcome.h"
#include "KestrupExe/WizardSettings.h"
#include "KestrupExe/ctlConnectionType.h"
#include "NewConnection.h"
#include "Pickett/ctlInstFileFinder.h"
#include "Printer.h"
#include "Renova/EngineSettings.h"
#include "Renova/Enums.h"
#include "SerialMachine.h"
#include "SerialPageLines.h"
#include "TempFolder.h"
#include "WindowOpened.h"
#include "files/FileContents.h"
#include "messages/MessagePump.h"
#include "seams/Seams.h"
#include "ui/Forms.h"
#include "ui/HelpViewer.h"
#include "ui/ListView.h"
#include "ui/MessageBoxes.h"

using namespace Kestrup;

namespace {

class WindowTest : public WizardFixture {
protected:
    void SetUp() override {
        WizardFixture::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        const char* folder = std::getenv("KESTRUP_SCREENSHOTS");
        shots_ = folder && *folder ? folder : SCREENSHOT_FOLDER;
        std::filesystem::create_directories(shots_);
        // The dialogs are real windows, answered with keys.
        robot.onForm = [this](QDialog& form) { answer(form); };
    }

    void startWindow() {
        start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
        wizard->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(wizard.get()));
    }

    // Keys go to the widget that has the keyboard's focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "no focus on " << caption();
        QTest::keyClick(focus, key, modifiers);
    }
    void type(const QString& text) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClicks(focus, text);
    }
    void tabTo(QWidget* target) {
        ASSERT_NE(target, nullptr);
        for (int i = 0; i < 40 && QApplication::focusWidget() != target; ++i)
            press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), target) << target->objectName().toStdString();
    }

    // The window as the X server shows it, at its size and at the smallest it allows.
    void shoot(QWidget& window, const std::string& name) {
        const QSize size = window.size();
        grab(window, name + "-default");
        window.resize(1, 1);
        grab(window, name + "-smallest");
        window.resize(size);
        QTest::qWait(100);
    }
    void grab(QWidget& window, const std::string& name) {
        // Lets the window paint what it shows now.
        QTest::qWait(400);
        QPixmap shot = window.screen()->grabWindow(window.winId());
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(QString::fromStdString(shots_ + "/" + name + ".png")));
    }

    // The login (as admin) and the break string, typed as a user would.
    void answer(QDialog& form) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        const bool login = form.windowTitle() == "Login";
        if (shotForms_.insert(form.windowTitle().toStdString()).second) {
            shoot(form, login ? "dialog-login" : "dialog-break-string");
            form.hide();
            shoot(*wizard, "page7-installation");
            form.show();
            form.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        }
        dialogs.push_back(form.windowTitle().toStdString());
        if (login) {
            tabTo(form.findChild<QLineEdit*>("txtUserName"));
            press(Qt::Key_A, Qt::ControlModifier);
            type("admin");
            press(Qt::Key_Tab);
            type("admin");
        } else {
            tabTo(form.findChild<QLineEdit*>("Text1"));
            type("<ESC>x<CR>");
        }
        press(Qt::Key_Return);
        EXPECT_FALSE(form.isVisible()) << "Return did not close " << form.windowTitle().toStdString();
        if (login && doubleReturn_) {
            // A quick user's second Return, and a Space, reach the wizard
            // once the login has gone (activated as a window manager would),
            // as the next events after the one that closed it.
            QTimer::singleShot(0, wizard.get(), [this] {
                wizard->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(wizard.get()));
                QWidget* focus = QApplication::focusWidget();
                focusAfterLogin_ = focus ? focus->objectName().toStdString() : std::string();
                press(Qt::Key_Return);
                press(Qt::Key_Space);
            });
        }
    }

    // The package page with the demo package or the firmware image chosen, on to the connection type.
    void choose(bool firmwareOnly) {
        ASSERT_EQ(caption(), "Introduction - Kestrup");
        shoot(*wizard, "page0-introduction");
        press(Qt::Key_Return);
        ASSERT_EQ(caption(), "Select installation package - Kestrup");
        auto* list = find<Platform::Ui::ListView>("lstDistribution");
        if (firmwareOnly) {
            tabTo(find<QCheckBox>("chkFirmwareOnly"));
            press(Qt::Key_Space);
            tabTo(list);
        }
        EXPECT_EQ(QApplication::focusWidget(), list);
        // The focused list shows its current row before anything is chosen.
        EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
        EXPECT_TRUE(list->selectedItems().isEmpty());
        grab(*wizard, firmwareOnly ? "page1-firmware-focused" : "page1-package-focused");
        press(Qt::Key_Down);
        shoot(*wizard, firmwareOnly ? "page1-firmware" : "page1-package");
        press(Qt::Key_Return);
        if (!firmwareOnly) {
            ASSERT_EQ(caption(), "License Agreement - Kestrup");
            tabTo(find<QRadioButton>("optAgree"));
            press(Qt::Key_Space);
            shoot(*wizard, "page2-license");
            press(Qt::Key_Return);
            ASSERT_EQ(caption(), "Readme - Kestrup");
            shoot(*wizard, "page3-readme");
            press(Qt::Key_Return);
        }
        ASSERT_EQ(caption(), "Connection type - Kestrup");
    }

    // Return, or the access key given, is Exit.
    void finish(const char* shot = "page9-finished", Qt::Key accessKey = Qt::Key_unknown) {
        EXPECT_EQ(caption(), "Finished! - Kestrup");
        // Without a window manager nothing hands the focus back when a dialog closes.
        wizard->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(wizard.get()));
        EXPECT_EQ(QApplication::focusWidget(), button(NavExit));
        EXPECT_TRUE(robot.boxes.empty()) << robot.boxTexts().front();
        shoot(*wizard, shot);
        if (accessKey != Qt::Key_unknown)
            press(accessKey, Qt::AltModifier);
        else
            press(Qt::Key_Return);
        EXPECT_TRUE(Platform::WaitUntil([&] { return !wizard->isVisible(); }, 2000));
    }

    std::vector<std::string> dialogs;
    // Set: a Return and a Space follow the Return that closes the login.
    bool doubleReturn_ = false;
    // Where the keyboard was in the wizard once the login had gone.
    std::string focusAfterLogin_;
    // What the page said at once when Abort was clicked.
    std::string abortTextAtClick_;
    // Where set, the window is photographed under this name right after the click.
    std::string abortShot_;
    // COM1 for the serial runs, given to the seams in-process.
    std::optional<Platform::Seams::TestOverride> comSeam_;

    void toComOne(PrinterSim::Printer& printer, TempFolder& comDir);
    // From the connection page: "Network", and both printers the scan finds.
    void toBothPrinters() {
        // The arrow moves to "Network" and chooses it.
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        ASSERT_EQ(caption(), "Select printers - Kestrup");
        auto* printers = find<Platform::Ui::ListView>("ListView1");
        ASSERT_TRUE(Platform::WaitUntil([&] { return printers->ItemCount() >= 2; }, 8000))
            << printers->ItemCount();
    }
    // ... and both checked, with the keyboard.
    void checkBothPrinters() {
        ASSERT_NO_FATAL_FAILURE(toBothPrinters());
        tabTo(find<Platform::Ui::ListView>("ListView1"));
        for (int row = 0; row < 2; ++row) {
            press(Qt::Key_Space);
            press(Qt::Key_Down);
        }
    }
    // The two printers on 127.0.0.2 and 127.0.0.3, each behind its print
    // server, which the scan finds on loopback.
    void startPrintServers(PrinterSim::Printer& first, PrinterSim::Printer& second) {
        ASSERT_TRUE(first.listen("127.0.0.2")) << first.errorString().toStdString();
        ASSERT_TRUE(second.listen("127.0.0.3")) << second.errorString().toStdString();
        printServers_ = std::make_unique<HubletSim::HubletSimProcess>(
            HUBLET_SIM_PROGRAM,
            std::vector<std::string>{
                "--port", "0", "--community", "caddis", "--server",
                "address=127.0.0.2,name=Dispatch,status=4,port=" + std::to_string(first.port()), "--server",
                "address=127.0.0.3,name=Warehouse,status=4,port=" + std::to_string(second.port())});
        printServerSeams_.emplace(Platform::Seams::TestOverride::Values{
            {"KESTRUP_SNMP_PORT", std::to_string(printServers_->port())},
            {"KESTRUP_BROADCAST", "127.255.255.255"}});
    }
    bool installAbortingWhen(const std::function<bool()>& phase);
    std::string actionStatus(int32_t action) const;
    std::string reportText(const char* report) const;
    const std::string& shotFolder() const { return shots_; }

private:
    std::unique_ptr<HubletSim::HubletSimProcess> printServers_;
    std::optional<Platform::Seams::TestOverride> printServerSeams_;
    std::string shots_;
    std::set<std::string> shotForms_;
};

} // namespace

TEST_F(WindowTest, APackageToBothNetworkPrintersWithTheKeyboard) {
    Renova::WriteTimeout(Renova::TS_TimeOut, 1000);
    PrinterSim::Printer first(PrinterSim::Profile::forVersion("8.10"));
    // The second printer's program ignores hello until the typed break string stops it.
    PrinterSim::Profile blocked = PrinterSim::Profile::forVersion("8.10");
    blocked.breakString = "\x1bx\r";
    PrinterSim::Printer second(blocked,
                               PrinterSim::FaultPlan{*PrinterSim::Fault::parse("hello-needs-break")});
    ASSERT_NO_FATAL_FAILURE(startPrintServers(first, second));

    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(choose(false));
    shoot(*wizard, "page4-connection-type");
    ASSERT_NO_FATAL_FAILURE(checkBothPrinters());
    EXPECT_EQ(buttons(), "[Help][Cancel][< &Back][&Install](&Exit)");
    shoot(*wizard, "page6-network-printers");
    press(Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(find<QTabWidget>("SSTab1")->currentIndex(), 1);
    shoot(*wizard, "page6-options");
    press(Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(find<QTabWidget>("SSTab1")->currentIndex(), 0);
    press(Qt::Key_Return);

    EXPECT_EQ(dialogs, (std::vector<std::string>{"Login", "Break string", "Login"}));
    for (auto* printer : {&first, &second}) {
        EXPECT_TRUE(printer->files().contains("c:demo/HELLO.PRG"))
            << printer->files().keys().join(" ").toStdString();
        EXPECT_FALSE(printer->storedKernels().isEmpty());
    }
    finish();
}

TEST_F(WindowTest, DamagedFilesBesideThePackageAndAFailedPrinterAreNamedWithTheKeyboard) {
    // A copy cut short and a text file beside the demo package.
    const std::string cut = home() + "/Demo2.rbi";
    std::filesystem::copy_file(package(), cut);
    std::filesystem::resize_file(cut, 400);
    const std::string notes = home() + "/Notes.rbi";
    std::ofstream(notes) << "Order more labels.\n";
    // The first printer's language is too old: it fails, the user goes on.
    PrinterSim::Printer first(PrinterSim::Profile::forVersion("6.50"));
    PrinterSim::Printer second(PrinterSim::Profile::forVersion("8.10"));
    ASSERT_NO_FATAL_FAILURE(startPrintServers(first, second));

    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(choose(false));
    ASSERT_EQ(robot.boxes.size(), 1u) << robot.boxTexts().back();
    EXPECT_NE(robot.boxes[0].text.find("it ends before its last element closes. Package document: \"" + cut),
              std::string::npos)
        << robot.boxes[0].text;
    EXPECT_NE(robot.boxes[0].text.find("it holds no Kestrup package. Package document: \"" + notes),
              std::string::npos)
        << robot.boxes[0].text;
    robot.boxes.clear();
    ASSERT_NO_FATAL_FAILURE(checkBothPrinters());

    // Return in the address field adds the address and installs nothing.
    press(Qt::Key_O, Qt::AltModifier);
    tabTo(find<QLineEdit>("txtNetwork"));
    press(Qt::Key_A, Qt::ControlModifier);
    type("127.0.0.9");
    press(Qt::Key_Return);
    EXPECT_EQ(caption(), "Select printers - Kestrup");
    auto* subnets = find<QListWidget>("lstSubnets");
    ASSERT_GE(subnets->count(), 1);
    EXPECT_EQ(subnets->item(subnets->count() - 1)->text(), "127.0.0.9");
    shoot(*wizard, "page6-address-added");
    press(Qt::Key_N, Qt::AltModifier);

    robot.boxAnswers = {Platform::MsgBoxResult::OK, Platform::MsgBoxResult::Yes};
    // A button's access key clicks it a moment later.
    press(Qt::Key_I, Qt::AltModifier);
    ASSERT_TRUE(Platform::WaitUntil([&] { return wizard->CurrentStep() == StepFinished; }, 60000))
        << caption();
    EXPECT_EQ(dialogs, std::vector<std::string>{"Login"});
    ASSERT_EQ(robot.boxes.size(), 2u);
    EXPECT_EQ(robot.boxes[0].text, "Error: Firmware check failed(9999)\n\nPrinter: 127.0.0.2 (Dispatch)");
    robot.boxes.clear();
    EXPECT_TRUE(second.files().contains("c:demo/HELLO.PRG"));
    EXPECT_EQ(reportText("ctlReportFinish"),
              "The Wizard is finished with the installation, but not every printer was updated.\n\n"
              "Not updated:\n127.0.0.2 (Dispatch): Error: Firmware check failed(9999)\n\n"
              "Updated:\n127.0.0.3 (Warehouse)\n\nSee the log file for more information.");
    finish("page9-finished-in-part", Qt::Key_E);
}

TEST_F(WindowTest, APackageWhoseUffFileLacksOneOfItsFilesIsNamedAndReachesNoPrinter) {
    changePackage([](Scrivel::KSDoc& doc) {
        auto file = doc.PrinterFiles()->Add();
        file->setFileTitle("MISSING.PRG");
        file->setDestinationPath("c:/demo/MISSING.PRG");
    });
    PrinterSim::Printer first(PrinterSim::Profile::forVersion("8.10"));
    PrinterSim::Printer second(PrinterSim::Profile::forVersion("8.10"));
    ASSERT_NO_FATAL_FAILURE(startPrintServers(first, second));
    // This box is a real one, photographed and closed with Return.
    Platform::setModalBoxHook([this](const Platform::ModalBoxRequest& request) {
        robot.boxes.push_back(request);
        QTimer::singleShot(0, wizard.get(), [this] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
            grab(*box, "box-package-lacks-a-file");
            QTest::keyClick(box, Qt::Key_Return);
        });
        return Platform::Ui::AnswerWithMessageBox(request);
    });

    ASSERT_NO_FATAL_FAILURE(startWindow());
    press(Qt::Key_Return);
    ASSERT_EQ(caption(), "Select installation package - Kestrup");
    press(Qt::Key_Down);
    ASSERT_EQ(robot.boxes.size(), 1u);
    EXPECT_EQ(
        robot.boxes[0].text,
        "The package \"Kestrup demo application\" cannot be installed.\n\nThe package document is damaged: "
        "its file \"MISSING.PRG\" is not in its UFF file \"" +
            home() + "/" + DemoFiles::FlashFileName +
            "\".\n\nPut the UFF file that belongs to it, whole, beside the package document \"" + package() +
            "\", or choose another package.");
    wizard->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard.get()));
    EXPECT_EQ(buttons(), "[Help][Cancel][< &Back](&Next >)(&Exit)");
    shoot(*wizard, "page1-package-lacks-a-file");
    // Return and the access key of Next go nowhere.
    press(Qt::Key_Return);
    press(Qt::Key_N, Qt::AltModifier);
    QTest::qWait(200);
    EXPECT_EQ(caption(), "Select installation package - Kestrup");
    EXPECT_EQ(first.connections(), 0);
    EXPECT_EQ(second.connections(), 0);
}

TEST_F(WindowTest, TheBareFirmwareToComOneWithTheKeyboard) {
    TempFolder comDir;
    Platform::Seams::TestOverride com{{"KESTRUP_COM_DIR", comDir.path()}};
    PrinterSim::Printer printer(PrinterSim::Profile::forVersion("8.10"));
    ASSERT_TRUE(printer.openSerial(QString::fromStdString(comDir / "COM1")))
        << printer.errorString().toStdString();

    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(choose(true));
    press(Qt::Key_Return);
    ASSERT_EQ(caption(), "Select serial port - Kestrup");
    EXPECT_EQ(buttons(), "[Help][Cancel][< &Back](&Install)(&Exit)");
    auto* ports = find<Platform::Ui::ListView>("lstSerialPorts");
    EXPECT_EQ(QApplication::focusWidget(), ports);
    EXPECT_EQ(ports->currentItem(), ports->Item("com1:"));
    grab(*wizard, "page5-serial-port-focused");
    // The first arrow chooses the row shown, the only one here.
    press(Qt::Key_Down);
    EXPECT_EQ(buttons(), "[Help][Cancel][< &Back][&Install](&Exit)");
    press(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(buttons(), "[Help][Cancel][< &Back](&Install)(&Exit)");
    press(Qt::Key_Space);
    EXPECT_EQ(buttons(), "[Help][Cancel][< &Back][&Install](&Exit)");
    shoot(*wizard, "page5-serial-port");
    press(Qt::Key_Return);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_FALSE(printer.storedKernels().isEmpty());
    finish();
}

TEST_F(WindowTest, BrowseIntoAFolderNamedInTwoScriptsWithTheDesktopsChooserAndInstallItsPackage) {
    const std::string chosen = folder_ / "Pakete ärger Документы";
    std::filesystem::create_directories(chosen);
    DemoFiles::WriteDemoFiles(chosen);
    TempFolder comDir;
    Platform::Seams::TestOverride seams{{"KESTRUP_COM_DIR", comDir.path()}};
    PrinterSim::Printer printer(PrinterSim::Profile::forVersion("8.10"));
    ASSERT_TRUE(printer.openSerial(QString::fromStdString(comDir / "COM1")))
        << printer.errorString().toStdString();

    ASSERT_NO_FATAL_FAILURE(startWindow());
    press(Qt::Key_Return);
    ASSERT_EQ(caption(), "Select installation package - Kestrup");
    // The desktop's own folder chooser, the folder's path typed into it.
    Platform::Ui::FormHooks hooks = Platform::Ui::setFormHooks({});
    Platform::Ui::FormHooks withChooser = hooks;
    withChooser.chooseFolder = nullptr;
    Platform::Ui::setFormHooks(withChooser);
    bool typed = false;
    QTimer chooser;
    chooser.setInterval(50);
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || typed)
            return;
        typed = true;
        chooser.stop();
        shoot(*dialog, "dialog-browse");
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->selectAll();
        // Key by key; a letter beyond ASCII comes as a key event with its text.
        for (QChar c : QString::fromStdString(chosen)) {
            if (c.unicode() < 128)
                QTest::keyClick(name, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        // The first Return may only close the completer's list.
        for (int i = 0; i < 3 && dialog->isVisible(); ++i) {
            QTest::keyClick(name, Qt::Key_Return);
            QTest::qWait(100);
        }
    });
    chooser.start();
    tabTo(find<QPushButton>("cmdDistrBrowse"));
    press(Qt::Key_Space);
    Platform::Ui::setFormHooks(hooks);
    ASSERT_TRUE(typed) << "no folder chooser was shown";
    wizard->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard.get()));

    auto* picker = find<Pickett::ctlInstFileFinder>("ctlInstFileFinder1");
    EXPECT_EQ(picker->CurrentDirectory(), chosen);
    auto* label = find<QLabel>("lblCurrDir");
    EXPECT_EQ(label->toolTip(), QString::fromStdString(chosen));
    EXPECT_TRUE(label->text().endsWith(QString::fromUtf8("Pakete ärger Документы")))
        << label->text().toStdString();
    auto* list = find<Platform::Ui::ListView>("lstDistribution");
    ASSERT_EQ(list->ItemCount(), 1);
    tabTo(list);
    press(Qt::Key_Down);
    EXPECT_EQ(picker->FilePath(), chosen + "/" + DemoFiles::PackageDocument);
    shoot(*wizard, "page1-package-browsed");
    press(Qt::Key_Return);
    ASSERT_EQ(caption(), "License Agreement - Kestrup");
    tabTo(find<QRadioButton>("optAgree"));
    press(Qt::Key_Space);
    press(Qt::Key_Return);
    ASSERT_EQ(caption(), "Readme - Kestrup");
    press(Qt::Key_Return);
    ASSERT_EQ(caption(), "Connection type - Kestrup");
    press(Qt::Key_Return);
    ASSERT_EQ(caption(), "Select serial port - Kestrup");
    press(Qt::Key_Down);
    press(Qt::Key_Space);
    press(Qt::Key_Return);
    EXPECT_EQ(dialogs, std::vector<std::string>{"Login"});
    EXPECT_TRUE(printer.files().contains("c:demo/HELLO.PRG"))
        << printer.files().keys().join(" ").toStdString();
    finish("page9-finished-browsed");
}

TEST_F(WindowTest, TheSerialPageShowsAnAdapterBesideABuiltInPortAndToAnOrdinaryUserWhatHeMayNotOpen) {
    Platform::Serial::Testing::SerialMachine machine;
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(choose(true));
    press(Qt::Key_Return);
    ASSERT_EQ(caption(), "Select serial port - Kestrup");
    const std::vector<std::string> ports{"COM1:|" + machine.tree.device("ttyS0"),
                                         "COM3:|" + machine.tree.device("ttyUSB0") + " (FT232R USB UART)"};
    EXPECT_EQ(SerialPageLines(*wizard), ports);
    shoot(*wizard, "page5-serial-port-adapter");
    wizard.reset();

    // The same page in the same X server, shown to an ordinary user.
    TempFolder childTemporary;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.contains("XAUTHORITY")) {
        const auto cookie = childTemporary.path() / "Xauthority";
        std::filesystem::copy_file(environment.value("XAUTHORITY").toStdString(), cookie);
        std::filesystem::permissions(cookie, std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::others_read);
        environment.insert("XAUTHORITY", QString::fromStdString(cookie.string()));
    }
    const auto childShots = childTemporary.path() / "shots";
    std::filesystem::create_directories(childShots);
    std::filesystem::permissions(childShots, std::filesystem::perms::all);
    environment.insert("KESTRUP_SCREENSHOTS", QString::fromStdString(childShots.string()));
    const auto childHome = childTemporary.path() / "home";
    std::filesystem::create_directories(childHome);
    DemoFiles::WriteDemoFiles(childHome.string());
    environment.insert("KESTRUP_HOME", QString::fromStdString(childHome.string()));
    const std::string output = machine.runAsNobody(
        WIZARD_CHILD_PROGRAM, {"serial", QString::fromStdString(childHome / DemoFiles::FirmwareImage)},
        environment, childTemporary.path());
    std::string expected = "<<<\n";
    for (const std::string& line : ports)
        expected += line + "\n";
    expected += machine.deniedText() + "\n>>>";
    EXPECT_NE(output.find(expected), std::string::npos) << output;
    for (const char* size : {"default", "smallest"}) {
        const std::string shot = std::string("page5-serial-port-not-allowed-") + size + ".png";
        std::filesystem::copy_file(childShots / shot, shotFolder() + "/" + shot,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

TEST_F(WindowTest, TheFailurePage) {
    // A help viewer that cannot start: the error ends on the failure page.
    class BrokenHelp : public Platform::Ui::HelpViewer {
    public:
        void setHelpFile(const std::string&) override {}
        void setContext(int32_t) override {}
        void Show(QWidget*) override {
            Automation::raise(53, "HelpViewer:Show", "File not found: kestrup.hlp");
        }
        void Close() override {}
    };
    const auto previous = Platform::Ui::setHelpViewerFactory([] { return std::make_unique<BrokenHelp>(); });
    ASSERT_NO_FATAL_FAILURE(startWindow());
    QTest::mouseClick(button(NavHelp), Qt::LeftButton);
    EXPECT_EQ(wizard->CurrentStep(), StepFailure);
    shoot(*wizard, "page8-failure");
    Platform::Ui::setHelpViewerFactory(previous);
}

// The way to the serial page with the demo package, by clicks, and COM1 chosen.
void WindowTest::toComOne(PrinterSim::Printer& printer, TempFolder& comDir) {
    comSeam_.emplace(Platform::Seams::TestOverride::Values{{"KESTRUP_COM_DIR", comDir.path()}});
    ASSERT_TRUE(printer.openSerial(QString::fromStdString(comDir / "COM1")))
        << printer.errorString().toStdString();
    start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
    click(NavNext);
    find<Pickett::ctlInstFileFinder>("ctlInstFileFinder1")->setFilePath(package());
    click(NavNext);
    find<QRadioButton>("optAgree")->click();
    click(NavNext);
    click(NavNext);
    find<ctlConnectionType>("ctlConnectionType1")->setConnectionType(1);
    click(NavNext);
    auto& ports = *find<Platform::Ui::ListView>("lstSerialPorts");
    auto* com1 = ports.Item("com1:");
    ASSERT_NE(com1, nullptr);
    QTest::mouseClick(ports.viewport(), Qt::LeftButton, {}, ports.visualItemRect(com1).center());
}

// Install, with Abort clicked once `phase` holds, from a timer that runs
// while the installation pumps. True when the click came.
bool WindowTest::installAbortingWhen(const std::function<bool()>& phase) {
    auto* abort = find<QPushButton>("cmdAbort");
    bool clicked = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (clicked || !phase())
            return;
        clicked = true;
        EXPECT_TRUE(abort->isVisible());
        QTest::mouseClick(abort, Qt::LeftButton);
        abortTextAtClick_ = find<QLabel>("lblAbort")->text().toStdString();
        if (!abortShot_.empty())
            grab(*wizard, abortShot_);
    });
    watch.start();
    click(NavNext);
    watch.stop();
    return clicked;
}

std::string WindowTest::actionStatus(int32_t action) const {
    auto& actions = *find<Platform::Ui::ListView>("lvwActions");
    auto* row = actions.Item("ID" + std::to_string(action));
    return row ? actions.Text(row, 1) : std::string("-");
}

std::string WindowTest::reportText(const char* report) const {
    return find<QWidget>(report)->findChild<QLabel*>("lblReportText")->text().toStdString();
}

TEST_F(WindowTest, AnAbortBeforeTheFlashEndsOnTheFailurePageAskingNothingMore) {
    for (int32_t phase : {Renova::AI_Connecting, Renova::AI_CopyingFiles}) {
        SCOPED_TRACE(phase);
        robot.boxes.clear();
        dialogs.clear();
        // At the last speed the search tries, the printer keeps the search long enough to click into.
        TempFolder comDir;
        PrinterSim::Profile profile = PrinterSim::Profile::forVersion("8.10");
        if (phase == Renova::AI_Connecting)
            profile.baudRate = 2400;
        PrinterSim::Printer printer(profile);
        ASSERT_NO_FATAL_FAILURE(toComOne(printer, comDir));
        // During the upload the click may come after its last report: the
        // login that follows is still never asked.
        EXPECT_TRUE(installAbortingWhen([&] { return actionStatus(phase) != "-"; }));
        EXPECT_TRUE(dialogs.empty());
        EXPECT_EQ(wizard->CurrentStep(), StepFailure);
        EXPECT_EQ(caption(), "Installation - Kestrup");
        ASSERT_EQ(robot.boxes.size(), 1u);
        EXPECT_EQ(robot.boxes[0].text,
                  "Error: The operation was cancelled.(113)\n\nPrinter: Com1 (Printer on com1)");
        const std::string log = Platform::Files::ReadFileContents(WizardSettings::LogFilePath());
        EXPECT_NE(log.find("Printer updater error: The operation was cancelled.(113)"), std::string::npos)
            << log;
        EXPECT_EQ(log.find("Change user to"), std::string::npos) << log;
        EXPECT_TRUE(printer.storedKernels().isEmpty());
        if (phase == Renova::AI_Connecting) {
            EXPECT_FALSE(printer.files().contains("c:demo/HELLO.PRG"));
            shoot(*wizard, "page8-aborted");
        }
        // An abort that stops its step promises nothing more.
        EXPECT_EQ(abortTextAtClick_, "");
        wizard.reset();
        comSeam_.reset();
    }
}

TEST_F(WindowTest, AnAbortDuringASlowFlashSaysAtOnceThatItFinishesAndTheFinishPageThatThePrinterWasUpdated) {
    TempFolder comDir;
    PrinterSim::Printer printer(PrinterSim::Profile::forVersion("8.10"),
                                PrinterSim::FaultPlan{*PrinterSim::Fault::parse("slow-flakef")});
    ASSERT_NO_FATAL_FAILURE(toComOne(printer, comDir));
    // The page as the flash runs on after the click, which comes once the
    // page has heard of flakef: it has run for more than twice the time
    // between two reports.
    abortShot_ = "page7-abort-during-flash";
    QElapsedTimer storing;
    EXPECT_TRUE(installAbortingWhen([&] {
        for (const QByteArray& line : printer.receivedLines())
            if (!storing.isValid() && line.contains("RUN\"flakef"))
                storing.start();
        return storing.isValid() && storing.elapsed() >= 1200;
    }));
    EXPECT_EQ(
        abortTextAtClick_,
        "\"Update firmware\" cannot be stopped: it will be finished, and the installation stops after it.");
    EXPECT_EQ(dialogs, std::vector<std::string>{"Login"});
    EXPECT_TRUE(robot.boxes.empty()) << robot.boxTexts().front();
    EXPECT_EQ(wizard->CurrentStep(), StepFinished);
    EXPECT_EQ(reportText("ctlReportFinish"),
              "The Wizard is finished with the installation\n\n"
              "The printer was updated: the Abort came when its update could no longer be stopped.\n\n"
              "Updated:\nCom1 (Printer on com1)\n\n"
              "See the log file for more information.");
    EXPECT_FALSE(printer.storedKernels().isEmpty());
    shoot(*wizard, "page9-abort-stopped-nothing");
    wizard.reset();
    comSeam_.reset();
}

TEST_F(WindowTest,
       AnAbortOrThePrintersEndDuringAStalledOrSlowFirmwareUploadEndsWithinSecondsOnThePageOfTheStoppedRun) {
    // The demo firmware, made 16 MiB long, to Dispatch alone, whose cat
    // stops reading after 100,000 bytes; Alt+A once it has, or the
    // printer's program ends then (its link reset, a new one refused). Its
    // tmp: takes the kernel only once the image buffer is shrunk. After the
    // Alt+A, the printer may answer each command of the clean-up late. A
    // healthy Dispatch behind a slow link still reads when Alt+A comes: it
    // is brought back to its command line, then given back.
    constexpr qint64 StallAt = 100000;
    constexpr qint64 SlowAbortAt = 1 << 20;
    constexpr int Size = 16 << 20;
    constexpr int ReplyDelayMs = 1000;
    const std::string givingBack = "The printer is being given back what \"Update firmware\" changed: the "
                                   "installation stops after that.";
    std::filesystem::resize_file(home() + "/" + DemoFiles::FirmwareImage, Size);
    struct Case {
        const char* name;
        bool ends;
        bool slowCleanUp;
        bool slowRead = false;
    };
    for (const Case& run :
         {Case{"Abort", false, false}, Case{"Abort, a slow clean-up", false, true},
          Case{"the printer ends", true, false}, Case{"Abort, a slow printer", false, false, true}}) {
        SCOPED_TRACE(run.name);
        const bool ends = run.ends;
        robot.boxes.clear();
        auto tight = PrinterSim::Profile::forVersion("8.10");
        tight.ramKb = Size / 1024 * 4;
        PrinterSim::Printer first(tight, PrinterSim::FaultPlan{*PrinterSim::Fault::parse(
                                             run.slowRead ? QString("slow-read@2000000")
                                                          : "stalled-read@" + QString::number(StallAt))});
        const QByteArray width = first.setupValue("MEDIA,MEDIA SIZE,WIDTH");
        const QByteArray length = first.setupValue("MEDIA,MEDIA SIZE,LENGTH");
        PrinterSim::Printer second(PrinterSim::Profile::forVersion("8.10"));
        ASSERT_NO_FATAL_FAILURE(startPrintServers(first, second));
        ASSERT_NO_FATAL_FAILURE(startWindow());
        ASSERT_NO_FATAL_FAILURE(choose(true));
        ASSERT_NO_FATAL_FAILURE(toBothPrinters());
        tabTo(find<Platform::Ui::ListView>("ListView1"));
        press(Qt::Key_Space);
        QElapsedTimer pressed;
        std::string saidAtPress;
        // From the clean-up's first command on the printer to the label that
        // says what the run waits for (the single Alt+A told nothing then).
        QElapsedTimer cleanUpBegun;
        qint64 givingBackToldAfter = -1;
        qsizetype linesAtPress = 0;
        // The slow printer's wait for its command line is told on the page.
        bool recoveryTold = false;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (pressed.isValid() && run.slowRead && !recoveryTold &&
                find<QLabel>("lblAbort")->text().toStdString() == givingBack) {
                recoveryTold = true;
                grab(*wizard, "page7-abort-slow-upload-giving-back");
            }
            if (pressed.isValid() && run.slowCleanUp && givingBackToldAfter < 0) {
                const auto lines = first.receivedLines();
                if (!cleanUpBegun.isValid() &&
                    std::any_of(lines.begin() + linesAtPress, lines.end(),
                                [](const QByteArray& line) { return line.contains("rm tmp:KERNEL.BIN"); }))
                    cleanUpBegun.start();
                if (cleanUpBegun.isValid() && find<QLabel>("lblAbort")->text().toStdString() == givingBack) {
                    givingBackToldAfter = cleanUpBegun.elapsed();
                    shoot(*wizard, "page7-abort-giving-back");
                }
            }
            if (pressed.isValid() ||
                (run.slowRead ? first.heldUploadBytes() < SlowAbortAt : first.heldUploadBytes() != StallAt))
                return;
            pressed.start();
            if (ends) {
                first.endProgram();
                return;
            }
            // Without a window manager nothing hands the focus back after the login.
            wizard->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(wizard.get()));
            if (run.slowCleanUp) {
                linesAtPress = first.receivedLines().size();
                first.addFault(*PrinterSim::Fault::parse("delayed-reply@" + QString::number(ReplyDelayMs)));
            }
            press(Qt::Key_A, Qt::AltModifier);
            saidAtPress = find<QLabel>("lblAbort")->text().toStdString();
            if (!run.slowCleanUp)
                grab(*wizard, run.slowRead ? "page7-abort-during-slow-upload" : "page7-abort-during-upload");
        });
        // The box is a real one, photographed and closed with Return.
        Platform::setModalBoxHook([&](const Platform::ModalBoxRequest& request) {
            robot.boxes.push_back(request);
            robot.boxes.back().text += "\n@" + std::to_string(pressed.elapsed());
            QTimer::singleShot(0, &watch, [&] {
                QWidget* box = QApplication::activeModalWidget();
                ASSERT_NE(box, nullptr);
                ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
                grab(*box, ends              ? "box-printer-ended"
                           : run.slowCleanUp ? "box-aborted-slow-clean-up"
                           : run.slowRead    ? "box-aborted-slow-upload"
                                             : "box-aborted-upload");
                QTest::keyClick(box, Qt::Key_Return);
            });
            return Platform::Ui::AnswerWithMessageBox(request);
        });
        watch.start();
        press(Qt::Key_Return);
        watch.stop();
        Platform::setModalBoxHook({});
        ASSERT_TRUE(pressed.isValid());
        // An upload that can be stopped promises nothing more; the clean-up
        // that follows it is told as it begins.
        EXPECT_EQ(saidAtPress, "");
        if (run.slowCleanUp) {
            ASSERT_TRUE(cleanUpBegun.isValid());
            EXPECT_GE(givingBackToldAfter, 0);
            EXPECT_LT(givingBackToldAfter, 500);
        }
        ASSERT_EQ(robot.boxes.size(), 1u);
        // Well before the least of the waits it must not wait out: the
        // printer's cat and command line after a failed upload (then the
        // failure's settling, a close behind unread bytes and the upload's
        // idle time-out). A printer that ended is named at once. A slow one
        // takes its cat's time-out and the clean-up.
        const std::string& box = robot.boxes[0].text;
        const int64_t boxAt = std::stoll(box.substr(box.rfind('@') + 1));
        if (run.slowRead) {
            EXPECT_TRUE(recoveryTold);
            EXPECT_LT(boxAt, Brindle::FileTransfer::MinimumCancelCatTimeoutMs +
                                 3 * Brindle::FileTransfer::MinimumRestoreTimeoutMs);
        } else if (!run.slowCleanUp) {
            EXPECT_LT(boxAt, ends ? 2000
                                  : Brindle::FileTransfer::MinimumCancelCatTimeoutMs +
                                        Brindle::FileTransfer::MinimumRestoreTimeoutMs);
        }
        const std::string error =
            ends ? "Error: The port was closed unexpectedly. The printer could not be given back what the "
                   "update changed: delete \"tmp:KERNEL.BIN\", and set \"MEDIA,MEDIA SIZE,WIDTH\" back to " +
                       width.toStdString() + " and \"MEDIA,MEDIA SIZE,LENGTH\" back to " +
                       length.toStdString() + ".(108)"
                 : std::string("Error: The operation was cancelled.(113)");
        EXPECT_EQ(box.substr(0, box.rfind('\n')), error + "\n\nPrinter: 127.0.0.2 (Dispatch)");
        EXPECT_EQ(wizard->CurrentStep(), StepFailure);
        EXPECT_EQ(
            reportText("ctlReportErr"),
            ends ? std::string(RunOutcome::FailedText) + "\n\nNot updated:\n127.0.0.2 (Dispatch): " + error
                 : "The installation was stopped by Abort.\n\nNot updated:\n127.0.0.2 (Dispatch): " + error +
                       "\n\nSee the log file for more information.");
        const std::string log = Platform::Files::ReadFileContents(WizardSettings::LogFilePath());
        EXPECT_EQ(log.find("timed out"), std::string::npos) << log;
        EXPECT_TRUE(first.storedKernels().isEmpty());
        EXPECT_EQ(second.connections(), 0);
        const auto lines = first.receivedLines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [](const QByteArray& line) { return line.contains("MEDIA SIZE,WIDTH,1"); }));
        if (ends) {
            shoot(*wizard, "page8-printer-ended");
            wizard.reset();
            continue;
        }
        // The printer answers a new connection, with its media size back and
        // without the part of the kernel it took.
        EXPECT_EQ(first.setupValue("MEDIA,MEDIA SIZE,WIDTH"), width);
        EXPECT_EQ(first.setupValue("MEDIA,MEDIA SIZE,LENGTH"), length);
        EXPECT_FALSE(first.files().contains("tmp:KERNEL.BIN"));
        // (Its replies late, it is asked only when they come in time.)
        if (!run.slowCleanUp) {
            EXPECT_TRUE(answersANewConnection("127.0.0.2", first.port()));
            shoot(*wizard, run.slowRead ? "page8-aborted-slow-upload" : "page8-aborted-upload");
        }
        wizard.reset();
    }
}

TEST_F(WindowTest, ADoubleReturnAfterTheLoginInstallsToTheEnd) {
    TempFolder comDir;
    PrinterSim::Printer printer(PrinterSim::Profile::forVersion("8.10"));
    ASSERT_NO_FATAL_FAILURE(toComOne(printer, comDir));
    doubleReturn_ = true;
    // While the printer is being reached the user Tabs onto Abort: the
    // keys that follow the login must still not reach it.
    auto* abort = find<QPushButton>("cmdAbort");
    bool onAbortBeforeTheLogin = false;
    QTimer tabber;
    tabber.setInterval(5);
    QObject::connect(&tabber, &QTimer::timeout, [&] {
        if (!abort->isVisible() || !wizard->isActiveWindow() || QApplication::activeModalWidget())
            return;
        tabber.stop();
        tabTo(abort);
        onAbortBeforeTheLogin = dialogs.empty() && QApplication::focusWidget() == abort;
    });
    tabber.start();
    // Install by Return from the port list, as a user of the keyboard does.
    wizard->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard.get()));
    press(Qt::Key_Return);
    tabber.stop();
    EXPECT_TRUE(onAbortBeforeTheLogin);
    EXPECT_EQ(dialogs, std::vector<std::string>{"Login"});
    EXPECT_EQ(focusAfterLogin_, "lvwActions");
    EXPECT_TRUE(robot.boxes.empty()) << robot.boxTexts().front();
    EXPECT_EQ(wizard->CurrentStep(), StepFinished);
    EXPECT_EQ(reportText("ctlReportFinish"), "The Wizard is finished with the installation");
    EXPECT_FALSE(printer.storedKernels().isEmpty());
    EXPECT_TRUE(printer.files().contains("c:demo/HELLO.PRG"));
    wizard.reset();
    comSeam_.reset();
}

// The printers page from the keyboard: Tab and Space check the first
// printer; Return in the community field installs nothing.
TEST_F(WindowTest, SpaceChecksTheFirstPrinterAndReturnInTheCommunityFieldSendsNothing) {
    PrinterSim::Printer first(PrinterSim::Profile::forVersion("8.10"));
    PrinterSim::Printer second(PrinterSim::Profile::forVersion("8.10"));
    ASSERT_NO_FATAL_FAILURE(startPrintServers(first, second));
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(choose(false));
    ASSERT_NO_FATAL_FAILURE(toBothPrinters());
    auto* printers = find<Platform::Ui::ListView>("ListView1");

    tabTo(printers);
    press(Qt::Key_Space);
    const auto rows = printers->Items();
    EXPECT_EQ(printers->currentItem(), rows[0]);
    EXPECT_TRUE(printers->Checked(rows[0]));
    EXPECT_FALSE(printers->Checked(rows[1]));
    EXPECT_EQ(buttons(), "[Help][Cancel][< &Back][&Install](&Exit)");
    shoot(*wizard, "page6-first-printer-checked");

    press(Qt::Key_O, Qt::AltModifier);
    auto* community = find<QLineEdit>("txtCommunity");
    QTest::mouseClick(community, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), community);
    press(Qt::Key_A, Qt::ControlModifier);
    type("public");
    press(Qt::Key_Return);
    // An access key would click a moment later; Return might too.
    Platform::WaitForEvents(300);
    EXPECT_EQ(caption(), "Select printers - Kestrup");
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(first.connections() + second.connections(), 0);
    EXPECT_TRUE(robot.boxes.empty()) << robot.boxTexts().front();
}

// On a small screen at twice the size, 1280x1024 at scale 2 (640x512 for
// the window), the wizard opens whole, its buttons on the screen. In an X
// server of its own, with that screen.
TEST_F(WindowTest, OnASmallScreenAtScaleTwoTheWindowOpensWhole) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_SCALE_FACTOR", "2");
    environment.insert("KESTRUP_SCREENSHOTS", QString::fromStdString(shotFolder()));
    environment.insert("KESTRUP_HOME", QString::fromStdString(home()));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(XVFB_RUN,
                {"-a", "-s", "-screen 0 1280x1024x24", WIZARD_CHILD_PROGRAM, "size", package().c_str()});
    ASSERT_TRUE(child.waitForFinished(120000));
    const std::string output = child.readAllStandardOutput().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output;
    const auto opened = WindowOpened::Read(output);
    ASSERT_TRUE(opened) << output;
    EXPECT_EQ(opened->available, QRect(0, 0, 640, 512)) << output;
    EXPECT_TRUE(opened->available.contains(opened->window)) << output;
    EXPECT_EQ(opened->size, opened->size.expandedTo(opened->minimum)) << output;
    EXPECT_TRUE(std::filesystem::exists(shotFolder() + "/window-opened.png"));
}
