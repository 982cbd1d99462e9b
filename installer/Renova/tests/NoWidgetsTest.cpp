// The installation engine shows no window: a program that links it alone
// loads no widget or print toolkit. This program links only the engine, and
// asks the dynamic loader what its binary loads.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include "Renova/PrinterUpdater.h"
#include "automation/Object.h"

namespace {

TEST(RenovaLinks, TheEngineAloneLoadsNoWidgets) {
    // The engine's code is in this binary, not only its name on the link line.
    auto engine = Automation::New<Renova::PrinterUpdater>();
    ASSERT_TRUE(engine);

    QProcess ldd;
    ldd.start("ldd", {QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(ldd.waitForFinished(30000)) << "ldd did not run";
    ASSERT_EQ(ldd.exitCode(), 0);
    const QString loaded = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    // The list is the real one: the engine stands on Qt Core.
    ASSERT_TRUE(loaded.contains("libQt6Core")) << loaded.toStdString();
    EXPECT_FALSE(loaded.contains("libQt6Widgets")) << loaded.toStdString();
    EXPECT_FALSE(loaded.contains("libQt6PrintSupport")) << loaded.toStdString();
}

} // namespace
