/*
 * Runs a simulated printer of one profile with a planned set of faults, reached over loopback TCP
 * or over a pseudo-terminal standing for COM1, and binds a Printer to a connection to it. Members
 * are built in declaration order: comDir exists before seams points KESTRUP_COM_DIR at it for a
 * serial link, and sim is built after both. Tests drive the printer, then check the simulator's
 * received lines with received() and count().
 */
#pragma once
// A simulated printer of one version, on loopback TCP or on a pseudo-terminal
// that stands for COM1, and a Printer bound to it.
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>

#include "Brindle/Global.h"
#include "Brindle/Printer.h"
#include "Printer.h"
#include "TempFolder.h"
#include "Tethra/Enums.h"
#include "Tethra/Global.h"
#include "seams/Seams.h"

// File contents that tell every position apart within a few hundred bytes.
inline std::string filePattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

struct SimulatedPrinterBench {
    enum class Link { Tcp, Serial };

    explicit SimulatedPrinterBench(const char* version, std::initializer_list<PrinterSim::Fault> faults = {},
                                   Link link = Link::Tcp)
        : SimulatedPrinterBench(PrinterSim::Profile::forVersion(QString::fromLatin1(version)), faults, link) {
    }
    SimulatedPrinterBench(const PrinterSim::Profile& profile, std::initializer_list<PrinterSim::Fault> faults,
                          Link link)
        : profile(profile),
          seams(link == Link::Serial
                    ? Platform::Seams::TestOverride::Values{{"KESTRUP_COM_DIR", comDir.path()}}
                    : Platform::Seams::TestOverride::Values{}),
          sim(profile, PrinterSim::FaultPlan(faults)) {
        if (link == Link::Tcp) {
            EXPECT_TRUE(sim.listen(QStringLiteral("127.0.0.1")));
            connection = Tethra::Global::CreateNetConnectionObj("127.0.0.1", sim.port());
        } else {
            EXPECT_TRUE(sim.openSerial(QString::fromStdString(comDir / "COM1")))
                << sim.errorString().toStdString();
            connection = Tethra::Global::CreateSerialConnectionObj(1, profile.baudRate, Tethra::Parity_None,
                                                                   8, 1, Tethra::HandShake_None);
        }
        connection->setPortOpen(true);
        printer = Brindle::Global::CreatePrinterObj(connection);
    }
    // The printer is torn down in the body, before connection, sim, seams and the folders are
    // destroyed in reverse order of declaration.
    ~SimulatedPrinterBench() { Brindle::Global::TeardownPrinterObj(printer); }
    bool received(const QByteArray& line) const { return sim.receivedLines().contains(line); }
    int count(const QByteArray& line) const { return static_cast<int>(sim.receivedLines().count(line)); }

    TempFolder comDir;
    TempFolder pc;
    PrinterSim::Profile profile;
    // COM1 is the pseudo-terminal in comDir while the bench lives.
    Platform::Seams::TestOverride seams;
    PrinterSim::Printer sim;
    Automation::Ref<Tethra::Connection> connection;
    Automation::Ref<Brindle::Printer> printer;
};
