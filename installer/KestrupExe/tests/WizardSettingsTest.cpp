/*
 * Checks that the wizard's stored settings read back what was written, starting each case from an
 * empty store. The introduction switch is written and read through WizardSettings itself. The last
 * folder and the help location are set through the registry layer under their own keys. The log
 * path is derived from the program folder. Each case builds its own fixture, whose temporary
 * folder holds both the settings store and the program folder.
 */
#include "KestrupExe/WizardSettings.h"

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "registry/Registry.h"
#include "seams/Seams.h"

using namespace Kestrup;
namespace Registry = Platform::Registry;

namespace {

// Each case gets its own registry store and program folder.
class WizardSettingsTest : public testing::Test {
protected:
    TempFolder folder_;
    // Members are built in declaration order, so folder_ exists before this override takes its
    // paths.
    Platform::Seams::TestOverride seams_{{"XDG_CONFIG_HOME", folder_ / "config"},
                                         {"KESTRUP_HOME", folder_ / "home"}};
};

} // namespace

TEST_F(WizardSettingsTest, IntroductionSwitchIsWrittenAndReadBack) {
    // An unset switch reads as the empty string, and writing false returns it to that same empty
    // value.
    EXPECT_EQ(WizardSettings::IntroductionScreen(), "");
    WizardSettings::setIntroductionScreen(true);
    EXPECT_EQ(WizardSettings::IntroductionScreen(), "ShowIntro");
    WizardSettings::setIntroductionScreen(false);
    EXPECT_EQ(WizardSettings::IntroductionScreen(), "");
}

TEST_F(WizardSettingsTest, FolderAndHelpLocationComeFromTheirKeys) {
    EXPECT_EQ(WizardSettings::LastPath(), "");
    EXPECT_EQ(WizardSettings::HelpFileLocation(), "");
    // LastPath is read from the current user's key and HelpLib from the machine-wide one; both
    // come back as the strings stored.
    Registry::SetValue(Registry::HKEY_CURRENT_USER, "Software\\Korvessa\\Kestrup\\LastPath", "B1",
                       "/srv/pkg");
    Registry::SetValue(Registry::HKEY_LOCAL_MACHINE, "Software\\Korvessa\\Framewell\\Locations", "HelpLib",
                       "/usr/share/help/Kestrup.chm");
    EXPECT_EQ(WizardSettings::LastPath(), "/srv/pkg");
    EXPECT_EQ(WizardSettings::HelpFileLocation(), "/usr/share/help/Kestrup.chm");
}

TEST_F(WizardSettingsTest, LogLivesInTheProgramFolder) {
    // The log path follows KESTRUP_HOME, so here it is folder_/home/KS_LOG.TXT.
    EXPECT_EQ(WizardSettings::LogFilePath(), folder_ / "home/KS_LOG.TXT");
}
