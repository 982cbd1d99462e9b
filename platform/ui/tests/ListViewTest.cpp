// The list view of the page controls: keys, checks the user makes, ghosted
// rows and the header clicks that flip the order.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "ErrorNumber.h"
#include "ui/Icons.h"
#include "ui/ListView.h"

namespace {

using Platform::Ui::ListView;

// Gathers one column's text for each row, in the order the list holds them, so the sort tests can
// compare orders.
std::vector<std::string> texts(const ListView& list, int column = 0) {
    std::vector<std::string> result;
    for (auto* item : list.Items())
        result.push_back(list.Text(item, column));
    return result;
}

TEST(ListView, RowsAreFoundByExactKeysAndAKeyIsTakenOnce) {
    ListView list;
    list.AddColumn("Name", "Name", 1800);
    // File paths that differ only in case are two rows on Linux.
    auto* upper = list.AddItem("/pkgs/A.rbi", "Upper");
    auto* lower = list.AddItem("/pkgs/a.rbi", "Lower");
    EXPECT_EQ(list.Item("/pkgs/A.rbi"), upper);
    EXPECT_EQ(list.Item("/pkgs/a.rbi"), lower);
    // A key already taken is refused with KeyNotUnique and adds no row, so the count stays at 2.
    EXPECT_EQ(errorNumberOf([&] { list.AddItem("/pkgs/a.rbi", "again"); }), ListView::KeyNotUnique);
    EXPECT_EQ(list.ItemCount(), 2);
    // Item raises ElementNotFound for a key it does not hold, whereas FindItem, used below,
    // returns nullptr.
    EXPECT_EQ(errorNumberOf([&] { list.Item("/pkgs/b.rbi"); }), ListView::ElementNotFound);
    EXPECT_EQ(errorNumberOf([&] { list.RemoveItem("/pkgs/b.rbi"); }), ListView::ElementNotFound);
    EXPECT_EQ(errorNumberOf([&] { list.ColumnIndex("Status"); }), ListView::ElementNotFound);

    list.RemoveItem("/pkgs/A.rbi");
    EXPECT_EQ(list.FindItem("/pkgs/A.rbi"), nullptr);
    // The key is free again.
    list.AddItem("/pkgs/A.rbi", "Back");
    // ClearItems drops every row and frees all their keys, so FindItem then finds nothing.
    list.ClearItems();
    EXPECT_EQ(list.ItemCount(), 0);
    EXPECT_EQ(list.FindItem("/pkgs/a.rbi"), nullptr);
}

TEST(ListView, OnlyTheUsersCheckRaisesItemCheck) {
    ListView list;
    list.AddColumn("Name", "Name", 1800);
    list.setCheckboxes(true);
    auto* item = list.AddItem("IP1", "one");
    // The spy records each ItemCheck the list emits, so each step can be checked against the
    // count.
    QSignalSpy checks(&list, &ListView::ItemCheck);

    // A check set by the program through setChecked changes the state but emits nothing.
    list.setChecked(item, true);
    EXPECT_TRUE(list.Checked(item));
    EXPECT_EQ(checks.count(), 0);

    // What a click on the box does.
    item->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(checks.count(), 1);
    EXPECT_FALSE(list.Checked(item));
    // A change of the text is no check.
    list.setText(item, 0, "renamed");
    EXPECT_EQ(checks.count(), 1);

    // Ghosting paints the row in the palette's disabled text colour.
    list.setGhosted(item, true);
    EXPECT_TRUE(list.Ghosted(item));
    EXPECT_EQ(item->foreground(0).color(), list.palette().color(QPalette::Disabled, QPalette::Text));
    list.setGhosted(item, false);
    // Unghosting removes the foreground role rather than setting an ordinary colour, so the row
    // follows the palette again.
    EXPECT_FALSE(item->data(0, Qt::ForegroundRole).isValid());
}

TEST(ListView, EveryChangeOfTheSelectionByMouseOrKeyboardIsReportedAndNoneByAProgram) {
    ListView list;
    list.AddColumn("Name", "Name", 1800);
    auto* first = list.AddItem("a", "one");
    list.AddItem("b", "two");
    auto* last = list.AddItem("c", "three");
    list.resize(300, 200);
    list.show();
    list.setFocus();
    QSignalSpy changes(&list, &ListView::SelectionChange);
    // Empties the spy and returns the row each SelectionChange carried, with nullptr for a cleared
    // choice, so each check sees only what happened since the last one.
    auto reported = [&] {
        std::vector<QTreeWidgetItem*> rows;
        for (const auto& change : changes)
            rows.push_back(change.at(0).value<QTreeWidgetItem*>());
        changes.clear();
        return rows;
    };

    // A program's choice is no user's choice.
    list.setCurrentItem(first);
    list.clearSelection();
    EXPECT_TRUE(reported().empty());

    // Space chooses the current first row and End moves to and chooses the last. Ctrl+Space clears
    // that choice, giving nullptr, and Home chooses the first row: four reports in all.
    QTest::keyClick(&list, Qt::Key_Space);
    QTest::keyClick(&list, Qt::Key_End);
    QTest::keyClick(&list, Qt::Key_Space, Qt::ControlModifier);
    QTest::keyClick(&list, Qt::Key_Home);
    EXPECT_EQ(reported(), (std::vector<QTreeWidgetItem*>{first, last, nullptr, first}));

    // The first click chooses the last row and gives its one report.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(last).center());
    // A click on the row already chosen changes nothing; one below the rows clears the choice.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(last).center());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(5, list.viewport()->height() - 5));
    EXPECT_EQ(reported(), (std::vector<QTreeWidgetItem*>{last, nullptr}));
    // Emptying the list is the program's doing and adds no report.
    list.ClearItems();
    EXPECT_TRUE(reported().empty());
}

TEST(ListView, TheFirstKeyAfterTheFocusArrivesChoosesARow) {
    ListView list;
    list.AddColumn("Name", "Name", 1800);
    auto* only = list.AddItem("a", "one");
    list.show();
    list.activateWindow();
    // Keyboard focus reaches a widget only in an active window, so the test waits for activation
    // before it gives focus and sends keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    list.setFocus();
    QSignalSpy changes(&list, &ListView::SelectionChange);
    // No row is current yet, so Down lands on the only row and chooses it, with one report.
    QTest::keyClick(&list, Qt::Key_Down);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<QTreeWidgetItem*>(), only);
}

TEST(ListView, AFocusedListShowsItsCurrentRowAndAMoveOntoItChoosesIt) {
    ListView list;
    list.AddColumn("Name", "Name", 1800);
    list.resize(300, 200);
    list.show();
    list.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    // Focused while empty: the first row to come becomes current.
    list.setFocus();
    auto* first = list.AddItem("a", "one");
    auto* second = list.AddItem("b", "two");
    EXPECT_EQ(list.currentItem(), first);
    // The row that became current is not chosen; focus alone makes no choice.
    EXPECT_TRUE(list.selectedItems().isEmpty());
    // The current row is framed while the list has the keyboard.
    const QRect row = list.visualItemRect(first);
    const QColor base = list.palette().color(QPalette::Base);
    // Grabs the first row's area from the viewport and looks along its top pixel line for any
    // pixel other than the base colour. A frame drawn around the current row gives one, and an
    // unframed row gives none.
    auto framed = [&] {
        const QImage image = list.viewport()->grab(row).toImage();
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, 0) != base)
                return true;
        return false;
    };
    EXPECT_TRUE(framed());
    list.clearFocus();
    EXPECT_FALSE(framed());
    list.setFocus();

    // Down moves on from the row shown; at the end of the list it chooses the row it is on.
    QSignalSpy changes(&list, &ListView::SelectionChange);
    // Down moves from the current first row to the second and chooses it, giving report 1.
    QTest::keyClick(&list, Qt::Key_Down);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<QTreeWidgetItem*>(), second);
    // Ctrl+Space clears the choice, giving report 2. End on the last row, which is already
    // current, chooses it again, giving report 3.
    QTest::keyClick(&list, Qt::Key_Space, Qt::ControlModifier);
    QTest::keyClick(&list, Qt::Key_End);
    ASSERT_EQ(changes.count(), 3);
    EXPECT_EQ(changes.at(2).at(0).value<QTreeWidgetItem*>(), second);

    // Listed afresh while the keyboard was elsewhere, and focused again.
    list.clearFocus();
    // The list is emptied and refilled while it has no focus, so no row is current until focus
    // returns and makes the first one current.
    list.ClearItems();
    first = list.AddItem("c", "three");
    list.AddItem("d", "four");
    EXPECT_EQ(list.currentItem(), nullptr);
    list.setFocus();
    EXPECT_EQ(list.currentItem(), first);
    EXPECT_TRUE(framed());
}

TEST(ListView, EveryHeaderClickFlipsTheOrderWhicheverColumnWasSorted) {
    ListView list;
    list.AddColumn("Name", "Name", 1800);
    list.AddColumn("IP", "IP", 1800);
    // The rows go in as b/3, a/1 and c/2, an order that neither column's sort gives.
    for (auto [name, ip] : {std::pair{"b", "3"}, {"a", "1"}, {"c", "2"}}) {
        auto* item = list.AddItem(std::string("IP") + ip, name);
        list.setText(item, 1, ip);
    }
    // The first click sorts descending (SortOrder 1), even though no column was sorted before: c,
    // b, a. The second click flips it to a, b, c.
    list.sortByHeader(0);
    EXPECT_EQ(list.SortOrder(), 1);
    EXPECT_EQ(texts(list), (std::vector<std::string>{"c", "b", "a"}));
    list.sortByHeader(0);
    EXPECT_EQ(texts(list), (std::vector<std::string>{"a", "b", "c"}));
    // Column 1 follows the ascending sort of column 0, so it flips to descending: 3, 2, 1.
    list.sortByHeader(1);
    EXPECT_EQ(list.SortKey(), 1);
    EXPECT_EQ(texts(list, 1), (std::vector<std::string>{"3", "2", "1"}));
    // Rows added later take their place in the order.
    list.setText(list.AddItem("IP4", "d"), 1, "4");
    EXPECT_EQ(texts(list, 1), (std::vector<std::string>{"4", "3", "2", "1"}));
}

TEST(ListView, IconsAreNumberedFromOneAndZeroClearsThem) {
    ListView list;
    list.AddColumn("Printer", "", 2400);
    // The two icons are numbered 1 and 2; 0 means no icon.
    list.setImageList({Platform::Ui::ArrowIcon(), Platform::Ui::TickIcon()});
    auto* item = list.AddItem("P1", "one");
    list.setSmallIcon(item, 2);
    EXPECT_EQ(list.SmallIcon(item), 2);
    EXPECT_FALSE(item->icon(0).isNull());
    list.setSmallIcon(item, 0);
    EXPECT_TRUE(item->icon(0).isNull());
    // Index 3 lies past the two icons, so the call fails with error number 5. The row's icon stays
    // cleared, at 0.
    EXPECT_EQ(errorNumberOf([&] { list.setSmallIcon(item, 3); }), 5);
    EXPECT_EQ(list.SmallIcon(item), 0);
}

} // namespace
