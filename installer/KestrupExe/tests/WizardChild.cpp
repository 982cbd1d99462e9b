// A copy of the wizard in a process of its own, for the tests of what another
// process does to it (a signal, a second copy), of what an ordinary user
// sees, and of the screen it opens on: the wizard and its signals as the
// program has them, and a robot that installs the file named on the command
// line onto the printer on COM1, or onto the network printer at ADDRESS
// where one is named (found on the network page).
//   wizard-child run FILE [ADDRESS]    installs, logging in as admin
//   wizard-child hold FILE [ADDRESS]   installs, and leaves each question
//                                      (login, break string, requirements)
//                                      open as the program shows it
//   wizard-child end FILE      installs, and stays on the page the run ended on
//   wizard-child serial FILE   goes to the serial page and prints its lines
//                              between a line "<<<" and a line ">>>"
//   wizard-child size FILE     prints "window X Y W H" (with the frame),
//                              "available X Y W H" (the screen's), "size W H"
//                              and "minimum W H" of the window as it opens
// It prints "ready" once the window is shown, "asked " and the title of a
// question when it comes, "ended N" when a run has ended on step N, and at
// its end each box it was shown, as "box: " and the text. Its status is the
// program's. Where KESTRUP_SCREENSHOTS names a folder, the serial page, and
// the screen with the window as it opens, are photographed into it.
#include <cstdlib>
#include <iostream>
#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "KestrupExe/Navigation.h"
#include "KestrupExe/ctlConnectionType.h"
#include "KestrupExe/frmWizard.h"
#include "SerialPageLines.h"
#include "UiRobot.h"
#include "messages/MessagePump.h"
#include "messages/TerminationSignals.h"
#include "ui/ListView.h"
#include "ui/MessageBoxes.h"

namespace {

void click(Kestrup::frmWizard& wizard, Kestrup::NavButton which) {
    wizard.findChild<QPushButton*>(QStringLiteral("cmdNav_%1").arg(which))->click();
}

// The screen's picture, or the window's (at its size and at the smallest
// it allows), into KESTRUP_SCREENSHOTS where it is set.
void photograph(QWidget& window, const std::string& name, bool wholeScreen = false) {
    const char* folder = std::getenv("KESTRUP_SCREENSHOTS");
    if (!folder || !*folder)
        return;
    auto save = [&](const std::string& file) {
        // Lets the window paint what it shows now.
        QTest::qWait(400);
        const QPixmap shot = window.screen()->grabWindow(wholeScreen ? 0 : window.winId());
        if (!shot.save(QString::fromStdString(std::string(folder) + "/" + file + ".png")))
            std::cout << "no picture " << file << std::endl;
    };
    if (wholeScreen) {
        save(name);
        return;
    }
    const QSize size = window.size();
    save(name + "-default");
    window.resize(1, 1);
    save(name + "-smallest");
    window.resize(size);
}

// From the introduction, past the licence and the readme where a package
// is installed, to the serial page (connection type 1) or the network page (2).
void toPrintersPage(Kestrup::frmWizard& wizard, int32_t connectionType = 1) {
    click(wizard, Kestrup::NavNext);
    if (wizard.CurrentStep() == Kestrup::StepLicense) {
        wizard.findChild<QRadioButton*>("optAgree")->click();
        click(wizard, Kestrup::NavNext);
    }
    // A firmware image is chosen on the package page, a package's readme read.
    click(wizard, Kestrup::NavNext);
    wizard.findChild<Kestrup::ctlConnectionType*>("ctlConnectionType1")->setConnectionType(connectionType);
    click(wizard, Kestrup::NavNext);
}

// Chooses the printer (COM1, or the network printer at `address`); false
// after saying so where it is not offered.
bool choosePrinter(Kestrup::frmWizard& wizard, const std::string& address) {
    if (address.empty()) {
        toPrintersPage(wizard);
        auto& ports = *wizard.findChild<Platform::Ui::ListView*>("lstSerialPorts");
        auto* com1 = ports.Item("com1:");
        if (com1)
            QTest::mouseClick(ports.viewport(), Qt::LeftButton, {}, ports.visualItemRect(com1).center());
        else
            std::cout << "no COM1" << std::endl;
        return com1 != nullptr;
    }
    toPrintersPage(wizard, 2);
    auto& found = *wizard.findChild<Platform::Ui::ListView*>("ListView1");
    // The search answers within seconds; a minute is for a busy machine.
    Platform::WaitUntil([&] { return found.FindItem("IP" + address) != nullptr; }, 60000);
    auto* printer = found.FindItem("IP" + address);
    if (printer)
        printer->setCheckState(0, Qt::Checked);
    else
        std::cout << "no printer " << address << std::endl;
    return printer != nullptr;
}

// Then Install.
void install(Kestrup::frmWizard& wizard, const std::string& address, bool stayAtEnd) {
    if (!choosePrinter(wizard, address)) {
        QCoreApplication::exit(2);
        return;
    }
    click(wizard, Kestrup::NavNext);
    // A run that a signal ended has closed the wizard already.
    if (!wizard.isVisible())
        return;
    std::cout << "ended " << wizard.CurrentStep() << std::endl;
    if (!stayAtEnd)
        click(wizard, Kestrup::NavExit);
}

void showSerialPage(Kestrup::frmWizard& wizard) {
    toPrintersPage(wizard);
    std::cout << "<<<\n";
    for (const std::string& line : SerialPageLines(wizard))
        std::cout << line << "\n";
    std::cout << ">>>" << std::endl;
    photograph(wizard, "page5-serial-port-not-allowed");
    click(wizard, Kestrup::NavCancel);
}

void showSize(Kestrup::frmWizard& wizard) {
    if (!QTest::qWaitForWindowExposed(&wizard))
        std::cout << "not shown" << std::endl;
    const QRect window = wizard.frameGeometry();
    const QRect available = wizard.screen()->availableGeometry();
    const QSize size = wizard.size(), minimum = wizard.minimumSize();
    std::cout << "window " << window.x() << " " << window.y() << " " << window.width() << " "
              << window.height() << "\navailable " << available.x() << " " << available.y() << " "
              << available.width() << " " << available.height() << "\nsize " << size.width() << " "
              << size.height() << "\nminimum " << minimum.width() << " " << minimum.height() << std::endl;
    photograph(wizard, "window-opened", true);
    click(wizard, Kestrup::NavCancel);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4)
        return 2;
    const std::string mode = argv[1];
    const std::string address = argc == 4 ? argv[3] : "";
    QApplication app(argc, argv);
    UiRobot robot;
    const bool hold = mode == "hold";
    robot.onForm = [&](QDialog& form) {
        std::cout << "asked " << form.windowTitle().toStdString() << std::endl;
        if (hold) {
            // As the program shows a question: modal, until someone answers it.
            form.hide();
            form.setWindowModality(Qt::ApplicationModal);
            form.show();
            while (form.isVisible())
                Platform::WaitForEvents(100);
            return;
        }
        form.findChild<QLineEdit*>("txtUserName")->setText("admin");
        form.findChild<QLineEdit*>("txtPassword")->setText("admin");
        UiRobot::click(form, "cmdOK");
    };
    // The requirements question (OK or Cancel) is held as the program shows
    // it; the robot answers every other box.
    Platform::ModalBoxHook answerBox = Platform::setModalBoxHook({});
    Platform::setModalBoxHook([&](const Platform::ModalBoxRequest& box) {
        if (!hold || box.style != Platform::MsgBoxStyle::OKCancel)
            return answerBox(box);
        std::cout << "asked " << box.title << std::endl;
        return Platform::Ui::AnswerWithMessageBox(box);
    });
    int status = 0;
    {
        Kestrup::frmWizard wizard(argv[2]);
        auto endSignals = Kestrup::ListenForEndSignals(wizard);
        wizard.show();
        std::cout << "ready" << std::endl;
        QTimer::singleShot(0, &wizard, [&wizard, &mode, &address] {
            if (mode == "serial")
                showSerialPage(wizard);
            else if (mode == "size")
                showSize(wizard);
            else
                install(wizard, address, mode == "end");
        });
        status = app.exec();
    }
    for (const auto& box : robot.boxes)
        std::cout << "box: " << box.text << std::endl;
    return status;
}
