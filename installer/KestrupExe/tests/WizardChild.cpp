// A copy of the wizard in a process of its own, for the tests of what another
// process does to it (a signal, a second copy): the wizard and its signals
// as the program has them, and a robot that installs the package named on
// the command line onto the printer on COM1.
//   wizard-child run PACKAGE    installs, logging in as admin
//   wizard-child hold PACKAGE   installs, and leaves the login question open
// It prints "ready" once the window is shown, "asked" when the login
// question comes, and at its end each box it was shown, as "box: " and the
// text. Its status is the program's.
#include <iostream>
#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "KestrupExe/Navigation.h"
#include "KestrupExe/ctlConnectionType.h"
#include "KestrupExe/frmWizard.h"
#include "UiRobot.h"
#include "messages/MessagePump.h"
#include "messages/TerminationSignals.h"
#include "ui/ListView.h"

namespace {

void click(Kestrup::frmWizard& wizard, Kestrup::NavButton which) {
    wizard.findChild<QPushButton*>(QStringLiteral("cmdNav_%1").arg(which))->click();
}

// From the introduction, past the licence and the readme, to COM1, then Install.
void installOnCom1(Kestrup::frmWizard& wizard) {
    click(wizard, Kestrup::NavNext);
    wizard.findChild<QRadioButton*>("optAgree")->click();
    click(wizard, Kestrup::NavNext);
    click(wizard, Kestrup::NavNext);
    wizard.findChild<Kestrup::ctlConnectionType*>("ctlConnectionType1")->setConnectionType(1);
    click(wizard, Kestrup::NavNext);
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
    if (wizard.isVisible())
        click(wizard, Kestrup::NavExit);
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
        QTimer::singleShot(0, [&wizard] { installOnCom1(wizard); });
        status = app.exec();
    }
    for (const auto& box : robot.boxes)
        std::cout << "box: " << box.text << std::endl;
    return status;
}
