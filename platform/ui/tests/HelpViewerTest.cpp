/*
 * Checks the help viewer's three outcomes. A missing help file gets a box and never reaches the
 * opener. An existing file goes to the installed opener, and a refusal is reported at once. With
 * the desktop's opener running a launcher that fails, the same report arrives later from the event
 * loop.
 */
#include "ui/HelpViewer.h"

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "UiRobot.h"
#include "messages/MessagePump.h"
#include "ui/Shell.h"

using namespace Platform::Ui;

TEST(HelpViewerTest, DesktopViewerSaysWhenThereIsNoHelp) {
    UiRobot robot;
    std::vector<std::string> opened;
    // The opener records every path and refuses each one, so any file handed over counts as one
    // that nothing opened.
    auto previous = setDocumentOpener([&](const std::string& path) {
        opened.push_back(path);
        return false;
    });
    TempFolder folder;
    auto viewer = CreateHelpViewer("Kestrup");
    viewer->setHelpFile(folder / "Kestrup.chm");
    viewer->setContext(30001);
    viewer->Show(nullptr);
    ASSERT_EQ(robot.boxes.size(), 1u);
    EXPECT_EQ(robot.boxes[0].title, "Kestrup");
    EXPECT_EQ(robot.boxes[0].text,
              "No help is installed: the help file \"" + (folder / "Kestrup.chm") + "\" does not exist.");
    // The missing file was reported before any opener was asked.
    EXPECT_TRUE(opened.empty());

    // A file that exists goes to the desktop; one that nothing opens is reported.
    std::string file = folder.write("Kestrup.chm", "help");
    viewer->setHelpFile(file);
    viewer->Show(nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{file});
    ASSERT_EQ(robot.boxes.size(), 2u);
    EXPECT_NE(robot.boxes[1].text.find("no program on this computer opens"), std::string::npos);

    // The desktop's opener tells by its exit status, after Show has returned.
    setDocumentOpener({});
    auto launcher = setDocumentLauncher("/bin/false");
    viewer->Show(nullptr);
    // The desktop's opener reports its failure only after Show has returned, so the test waits up
    // to 5000 ms for the third box.
    ASSERT_TRUE(Platform::WaitUntil([&] { return robot.boxes.size() == 3; }, 5000));
    EXPECT_EQ(robot.boxes[2].text, robot.boxes[1].text);
    // Both replaced values are put back so that later tests see the opener and launcher they had
    // before.
    setDocumentLauncher(launcher);
    setDocumentOpener(previous);
}
