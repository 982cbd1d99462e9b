// The serial page alone, as the user who runs this program sees it: the
// permission test runs it as an ordinary user. It prints the page's lines
// between a line "<<<" and a line ">>>".
#include <iostream>

#include <QApplication>

#include "KestrupExe/ctlSerialPorts.h"
#include "SerialPageLines.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Kestrup::ctlSerialPorts page;
    page.show();
    page.Load();
    std::cout << "<<<\n";
    for (const std::string& line : SerialPageLines(page))
        std::cout << line << "\n";
    std::cout << ">>>" << std::endl;
    return 0;
}
