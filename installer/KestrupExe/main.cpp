// Kestrup: the wizard that installs a package or firmware onto Vantor printers.
#include <cstdlib>
#include <iostream>

#include <QApplication>

#include "KestrupExe/CommandLine.h"
#include "KestrupExe/frmWizard.h"
#include "messages/TerminationSignals.h"
#include "ui/MessageBoxes.h"

int main(int argc, char** argv) {
    // Before Qt, which aborts where it finds no display.
    auto environment = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    const Kestrup::Arguments arguments =
        Kestrup::ReadArguments(argc, argv, environment, std::cout, std::cerr);
    if (arguments.exitStatus)
        return *arguments.exitStatus;
    QApplication app(argc, argv);
    // The desktop entry's name, by which a Wayland desktop finds the icon.
    QGuiApplication::setDesktopFileName("Kestrup");
    Platform::Ui::InstallMessageBoxes();
    Kestrup::frmWizard wizard(arguments.file);
    auto endSignals = Kestrup::ListenForEndSignals(wizard);
    wizard.show();
    return app.exec();
}
