// A copy of the wizard in a process of its own, for the tests of what another
// process does to it (a signal, a second copy), of what an ordinary user
// sees, and of the screen it opens on: the wizard and its signals as the
// program has them, and a robot that installs the file named on the command
// line onto the printer on COM1.
//   wizard-child run FILE      installs, logging in as admin
//   wizard-child hold FILE     installs, and leaves the login question open
//   wizard-child end FILE      installs, and stays on the page the run ended on
//   wizard-child serial FILE   goes to the serial page and prints its lines
//                              between a line "<<<" and a line ">>>"
//   wizard-child size FILE     prints "window X Y W H" (with the frame),
//                              "available X Y W H" (the screen's), "size W H"
//                              and "minimum W H" of the window as it opens
// It prints "ready" once the window is shown, "asked" when the login
// question comes, "ended N" when a run has ended on step N, and at its end
// each box it was shown, as "box: " and the text. Its status is the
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
// is installed, to the serial page.
void toSerialPage(Kestrup::frmWizard& wizard) {
    click(wizard, Kestrup::NavNext);
    if (wizard.CurrentStep() == Kestrup::StepLicense) {
        wizard.findChild<QRadioButton*>("optAgree")->click();
        click(wizard, Kestrup::NavNext);
    }
    // A firmware image is chosen on the package page, a package's readme read.
    click(wizard, Kestrup::NavNext);
    wizard.findChild<Kestrup::ctlConnectionType*>("ctlConnectionType1")->setConnectionType(1);
    click(wizard, Kestrup::NavNext);
}

// Then to COM1 and Install.
void installOnCom1(Kestrup::frmWizard& wizard, bool stayAtEnd) {
    toSerialPage(wizard);
    auto& ports = *wizard.findChild<Platform::Ui::ListView*>("lstSerialPorts");
    auto* com1 = ports.Item("com1:");
    if (!com1) {
        std::cout << "no COM1" << std::endl;
        QCoreApplication::exit(2);
        return;
    }
    QTest::mouseClick(ports.viewport(), Qt::LeftButton, {}, ports.visualItemRect(com1).center());
    click(wizard, Kestrup::NavNext);
    // A run that a signal ended has closed the wizard already.
    if (!wizard.isVisible())
        return;
    std::cout << "ended " << wizard.CurrentStep() << std::endl;
    if (!stayAtEnd)
        click(wizard, Kestrup::NavExit);
}

void showSerialPage(Kestrup::frmWizard& wizard) {
    toSerialPage(wizard);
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
    if (argc != 3)
        return 2;
    const std::string mode = argv[1];
    QApplication app(argc, argv);
    UiRobot robot;
    robot.onForm = [&](QDialog& form) {
        std::cout << "asked" << std::endl;
        if (mode == "hold") {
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
    int status = 0;
    {
        Kestrup::frmWizard wizard(argv[2]);
        auto endSignals = Kestrup::ListenForEndSignals(wizard);
        wizard.show();
        std::cout << "ready" << std::endl;
        QTimer::singleShot(0, [&wizard, &mode] {
            if (mode == "serial")
                showSerialPage(wizard);
            else if (mode == "size")
                showSize(wizard);
            else
                installOnCom1(wizard, mode == "end");
        });
        status = app.exec();
    }
    for (const auto& box : robot.boxes)
        std::cout << "box: " << box.text << std::endl;
    return status;
}
