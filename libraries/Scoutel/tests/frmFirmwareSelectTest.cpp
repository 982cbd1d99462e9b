// The firmware selection dialog as FirmwareFinder shows it, operated by the
// robot: the tabbed form with the real non-native open dialog inside.
#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSizeGrip>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>

#include "KernelHeader.h"
#include "Scoutel/FirmwareFinder.h"
#include "Scoutel/frmFirmwareSelect.h"
#include "TempFolder.h"
#include "UiRobot.h"
#include "messages/MessagePump.h"
#include "ui/Text.h"

using namespace Scoutel;

namespace {

// Widget handles looked up from the form the robot hands over. They refer into that form, so a
// Page is built inside onForm and used only while the form is up.
struct Page {
    frmFirmwareSelect& form;
    QTabWidget& tabs;
    QTreeWidget& list;
    QFileDialog& dialog;
    QLineEdit& nameBox;

    // dynamic_cast on a reference throws std::bad_cast if the dialog is not a frmFirmwareSelect.
    // The name box is searched inside the embedded file dialog, not the whole form.
    static Page of(QDialog& dialog) {
        auto& form = dynamic_cast<frmFirmwareSelect&>(dialog);
        auto* files = form.findChild<QFileDialog*>();
        return {form, *form.findChild<QTabWidget*>("tabMain"), *form.findChild<QTreeWidget*>("lvwNew"),
                *files, *files->findChild<QLineEdit*>("fileNameEdit")};
    }
    // Joins each row's name and title as "name|title", so one vector comparison checks the list's
    // order and both columns.
    std::vector<std::string> rows() const {
        std::vector<std::string> texts;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            texts.push_back(list.topLevelItem(i)->text(0).toStdString() + "|" +
                            list.topLevelItem(i)->text(1).toStdString());
        return texts;
    }
    // Matches column 0 exactly; value(0) yields nullptr when no row has that name, rather than
    // failing on an empty list.
    QTreeWidgetItem* row(const char* name) const { return list.findItems(name, Qt::MatchExactly).value(0); }
    // Whether every tab shows without the strip's scroll arrows.
    bool tabsFit() const {
        // Every visible tool button in the tab bar counts as a scroll arrow. Visibility is judged
        // relative to the form.
        for (const QToolButton* arrow : tabs.tabBar()->findChildren<QToolButton*>())
            if (arrow->isVisibleTo(&form))
                return false;
        // With no arrows shown, the last tab must still end inside the tab widget's width.
        return tabs.tabBar()->tabRect(tabs.count() - 1).right() < tabs.width();
    }
    // A path typed on "Existing" and confirmed with the dialog's OK.
    void openTyped(const std::string& path) {
        // Index 1 is "Existing", the page holding the file dialog.
        tabs.setCurrentIndex(1);
        nameBox.setText(Platform::Ui::toQString(path));
        // accept is virtual, so the call runs the file dialog's own handling of the typed name, as
        // its OK button would.
        static_cast<QDialog&>(dialog).accept();
        Platform::DoEvents(); // the deferred close
    }
};

// The width a list's column needs for its widest text and its header.
int neededWidth(QTreeView& view, int column) {
    // The larger of the widest cell text and the header label. The cast reaches the base class's
    // public declaration, and dispatch still runs the view's own override.
    return std::max(static_cast<QAbstractItemView&>(view).sizeHintForColumn(column),
                    view.header()->sectionSizeHint(column));
}

// The tool tip that resting the pointer on a row's cell shows, empty for none.
std::string toolTipOver(QTreeWidget& list, QTreeWidgetItem* item, int column) {
    // Clears a tip left by an earlier call and waits up to 2000 ms for it to go, so a stale tip is
    // never read as this cell's.
    QToolTip::hideText();
    Platform::WaitUntil([] { return !QToolTip::isVisible(); }, 2000);
    const QPoint at = list.visualRect(list.indexFromItem(item, column)).center();
    // Sends a tool tip help event to the viewport, with the cell's centre both as a local and as a
    // global position. It is delivered synchronously, so the tip, if any, is up when the call
    // returns.
    QHelpEvent event(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list.viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
}

// Each test builds a temporary folder of candidate files, sets robot_.onForm to operate the modal
// form while it is shown, then calls show() and checks the Firmware it returns, or that none is
// returned.
class FirmwareDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The doubled spaces and the parenthesised note test how the title is trimmed.
        folder_.write("a.bin", kernHeader(24) + "Rubric  8.10  (compressed)");
        folder_.write("b.BIN", kernHeader(24) + "Tessel 2.5");
        // A header built with "EXEC" instead of the default, to check the title it yields.
        folder_.write("exec.bin", kernHeader(24, "EXEC") + "Rubric 8.20");
        // A kernel whose extension the filter does not match, reachable only by typing its path.
        folder_.write("kernel.txt", kernHeader(24) + "Rubric 8.30");
        folder_.write("zero.bin", "");
        // Header built with -1; the last test opens it and expects no Firmware back.
        folder_.write("before.bin", kernHeader(-1));
        const std::string locked = folder_.write("locked.bin", kernHeader(24) + "Rubric 8.40");
        ::chmod(locked.c_str(), 0);
        // Root can still read a mode-0 file, so the test records whether it can and expects the
        // locked row only in that case.
        lockedReadable_ = ::access(locked.c_str(), R_OK) == 0;
        std::filesystem::create_directory(folder_ / "sub");
        folder_.write("sub/c.bin", kernHeader(24) + "Rubric 10.1");
        dir_ = folder_.path().string();
    }

    // Owner 0; the last test passes an owner that names no window.
    Automation::Ref<Firmware> show() { return finder_->ShowFirmwareDialog(dir_, 0); }

    TempFolder folder_;
    std::string dir_;
    bool lockedReadable_ = false;
    UiRobot robot_;
    Automation::Ref<FirmwareFinder> finder_ = Automation::New<FirmwareFinder>();
};

TEST_F(FirmwareDialogTest, NewListsTheFolderKernelsAndADoubleClickChoosesOne) {
    // The handler runs while the form is modal; whatever it does to the form decides what show()
    // returns.
    robot_.onForm = [&](QDialog& form) {
        Page page = Page::of(form);
        EXPECT_EQ(form.windowTitle(), "Select Firmware File");
        ASSERT_EQ(page.tabs.count(), 2);
        EXPECT_EQ(page.tabs.tabText(0).toStdString(), "Firmware files in " + dir_);
        EXPECT_EQ(page.tabs.tabText(1), "Existing");
        EXPECT_EQ(page.tabs.currentIndex(), 0);
        EXPECT_TRUE(page.form.IsNew());
        EXPECT_FALSE(form.findChild<QWidget*>("chkCheck")->isVisible());
        EXPECT_EQ(page.list.headerItem()->text(0), "Filename");
        EXPECT_EQ(page.list.headerItem()->text(1), "Firmware Title");
        // The extension is matched without regard to case; files that are
        // not readable kernels are left out.
        std::vector<std::string> expected{"a.bin|Rubric 8.10 ", "b.BIN|Tessel 2.5"};
        if (lockedReadable_) // as root
            expected.push_back("locked.bin|Rubric 8.40");
        EXPECT_EQ(page.rows(), expected);
        // The first filter entry repeats the pattern, while the selected filter names it once.
        EXPECT_EQ(page.dialog.nameFilters().value(0), "Rubric Firmware (*.bin) (*.bin)");
        EXPECT_EQ(page.dialog.selectedNameFilter(), "Rubric Firmware (*.bin)");
        EXPECT_EQ(page.dialog.fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(page.dialog.defaultSuffix(), "bin");
        QTreeWidgetItem* item = page.row("a.bin");
        page.list.setCurrentItem(item);
        // Emitting the signal stands in for the mouse; the form closes with the current row
        // chosen.
        Q_EMIT page.list.itemDoubleClicked(item, 0);
    };
    auto firmware = show();
    ASSERT_TRUE(firmware);
    EXPECT_EQ(firmware->Path(), dir_ + "/a.bin");
    EXPECT_EQ(firmware->FirmwareName(), "Rubric 8.10 ");
    EXPECT_EQ(firmware->Key(), "");
}

// Open with no row selected leaves the form up and still cancelled. A click records the bare name,
// and Cancel then closes the form with that name kept, so show() returns nothing.
TEST_F(FirmwareDialogTest, ClickThenCancelKeepsTheBareNameAndOpenWithoutARowDoesNothing) {
    robot_.onForm = [&](QDialog& form) {
        Page page = Page::of(form);
        page.list.clearSelection();
        UiRobot::click(form, "cmdNewOpen");
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(page.form.Cancelled());
        QTreeWidgetItem* item = page.row("b.BIN");
        page.list.setCurrentItem(item);
        Q_EMIT page.list.itemClicked(item, 0);
        EXPECT_EQ(page.form.Filename(), "b.BIN");
        UiRobot::click(form, "CmdNewCancel");
        EXPECT_FALSE(form.isVisible());
        EXPECT_TRUE(page.form.Cancelled());
        EXPECT_EQ(page.form.Filename(), "b.BIN");
    };
    EXPECT_FALSE(show());
}

// A typed path is returned even when its extension is not .bin, titled from the file's content.
// exec.bin still yields a Firmware, with an empty title. Rejecting the embedded dialog closes the
// whole form.
TEST_F(FirmwareDialogTest, ExistingReturnsTheTypedPathAndTheDialogsCancelReturnsNothing) {
    robot_.onForm = [&](QDialog& form) { Page::of(form).openTyped(folder_ / "kernel.txt"); };
    auto firmware = show();
    ASSERT_TRUE(firmware);
    EXPECT_EQ(firmware->Path(), folder_ / "kernel.txt");
    EXPECT_EQ(firmware->FirmwareName(), "Rubric 8.30");

    robot_.onForm = [&](QDialog& form) { Page::of(form).openTyped(folder_ / "exec.bin"); };
    firmware = show();
    ASSERT_TRUE(firmware);
    EXPECT_EQ(firmware->FirmwareName(), "");

    robot_.onForm = [&](QDialog& form) {
        Page page = Page::of(form);
        page.tabs.setCurrentIndex(1);
        page.dialog.reject();
        EXPECT_FALSE(form.isVisible());
    };
    EXPECT_FALSE(show());
}

TEST_F(FirmwareDialogTest, SwitchingPagesKeepsTheWholeTypedNameSelected) {
    // 300 characters, longer than the name box can show at once.
    const std::string typed(300, 'n');
    robot_.onForm = [&](QDialog& form) {
        Page page = Page::of(form);
        page.tabs.setCurrentIndex(1);
        page.nameBox.setText(Platform::Ui::toQString(typed));
        page.tabs.setCurrentIndex(0);
        // Clearing the box while "New" is shown must not lose the name; returning to "Existing"
        // restores it, wholly selected.
        page.nameBox.clear();
        page.tabs.setCurrentIndex(1);
        EXPECT_EQ(page.nameBox.text().toStdString(), typed);
        EXPECT_EQ(page.nameBox.selectedText().toStdString(), typed);
        EXPECT_FALSE(page.form.IsNew());
        page.dialog.reject();
    };
    EXPECT_FALSE(show());
}

// Accepting a folder path moves the dialog into that folder instead of closing the form, and "New"
// is rebuilt from it.
TEST_F(FirmwareDialogTest, AFolderChangeRefreshesNew) {
    robot_.onForm = [&](QDialog& form) {
        Page page = Page::of(form);
        page.tabs.setCurrentIndex(1);
        page.nameBox.setText(Platform::Ui::toQString(folder_ / "sub"));
        static_cast<QDialog&>(page.dialog).accept();
        EXPECT_EQ(page.tabs.tabText(0).toStdString(), "Firmware files in " + (folder_ / "sub"));
        EXPECT_EQ(page.rows(), (std::vector<std::string>{"c.bin|Rubric 10.1"}));
        page.tabs.setCurrentIndex(0);
        QTreeWidgetItem* item = page.row("c.bin");
        page.list.setCurrentItem(item);
        UiRobot::click(form, "cmdNewOpen");
    };
    auto firmware = show();
    ASSERT_TRUE(firmware);
    EXPECT_EQ(firmware->Path(), folder_ / "sub/c.bin");
}

TEST_F(FirmwareDialogTest, ALongFolderIsShortenedInTheCaptionWhichFollowsTheFormsWidth) {
    // 150 characters, with a "&" that is part of a name.
    const std::string start = folder_ / "tools & kernels/";
    // Pads the path with 'f' up to 150 characters, so its tail is known.
    const std::string deep = start + std::string(150 - start.size(), 'f');
    std::filesystem::create_directories(deep);
    dir_ = deep;
    // In tab text a single "&" marks a mnemonic, so the literal ampersand appears doubled.
    const std::string lead = "Firmware files in " + folder_.path().string() + "/tools && kernels/";
    robot_.onForm = [&](QDialog& form) {
        Page page = Page::of(form);
        const std::string shown = page.tabs.tabText(0).toStdString();
        EXPECT_EQ(shown.rfind(lead, 0), 0u) << shown;
        EXPECT_NE(shown.find("\u2026"), std::string::npos) << shown;
        // The cut falls in the middle, so the folder's last ten letters remain.
        EXPECT_EQ(shown.substr(shown.size() - 10), std::string(10, 'f'));
        EXPECT_EQ(page.tabs.tabToolTip(0).toStdString(), deep);
        EXPECT_TRUE(page.tabsFit());

        form.resize(1600, 600);
        EXPECT_EQ(page.tabs.tabText(0).toStdString(), lead + std::string(150 - start.size(), 'f'));
        EXPECT_TRUE(page.tabsFit());
        form.resize(400, 300);
        // The tab bar lays its arrows out from posted events, later on a busy machine.
        EXPECT_TRUE(Platform::WaitUntil([&] { return page.tabsFit(); }, 5000));

        // Width by width, for this folder and one of letters of many widths:
        // the caption fits its tab and the tabs the strip. Where the folder
        // is shortened, a letter more on each side of the ellipsis would not
        // fit, give or take the ellipsis, by which the caption's parts
        // measured apart differ from it.
        QTabBar& bar = *page.tabs.tabBar();
        const QFontMetrics metrics(bar.font());
        const QChar ellipsis(0x2026);
        auto roomLeft = [&] {
            // Width of the tab widget not taken by the tabs, from the left edge of the first tab
            // to the right edge of the last.
            return page.tabs.width() - (bar.tabRect(bar.count() - 1).right() + 1 - bar.tabRect(0).left());
        };
        auto sweep = [&](const std::string& folder) {
            const QString whole = "Firmware files in " + Platform::Ui::toQString(folder);
            // 334 form widths, from 400 to 1399 in steps of 3.
            for (int width = 400; width <= 1400; width += 3) {
                form.resize(width, 480);
                Platform::DoEvents();
                const QString caption = bar.tabText(0);
                // TextShowMnemonic measures "&&" as one "&", as the tab draws it.
                EXPECT_LE(metrics.size(Qt::TextShowMnemonic, caption).width(), bar.tabRect(0).width())
                    << width;
                EXPECT_GE(roomLeft(), 0) << width;
                const QString plain = QString(caption).replace("&&", "&");
                // Example: for plain "ab…yz" (5 characters, cut at 2), left(3) takes "abc" and
                // right(3) takes "xyz", one letter more on each side than is shown. That longer
                // caption must overflow by more than an ellipsis's width.
                if (const qsizetype cut = plain.indexOf(ellipsis); cut >= 0) {
                    const QString more = whole.left(cut + 1) + ellipsis + whole.right(plain.size() - cut);
                    bar.setTabText(0, QString(more).replace('&', "&&"));
                    EXPECT_LT(roomLeft(), metrics.horizontalAdvance(ellipsis)) << width;
                    // Restores the caption so the next width starts from the form's own text.
                    bar.setTabText(0, caption);
                }
            }
        };
        sweep(deep);
        // Accented, CJK and Greek letters with runs of wide 'W' and narrow 'i', so letter widths
        // vary along the caption.
        const std::string wide = folder_ / ("Ünïcödé Fírmwäre ßø " + std::string(30, 'W') +
                                            " 日本語のファームウェア " + std::string(20, 'i') + " Ωμέγα");
        std::filesystem::create_directories(wide);
        page.tabs.setCurrentIndex(1);
        page.nameBox.setText(Platform::Ui::toQString(wide));
        // Moves the form to the new folder, as in the folder-change test.
        static_cast<QDialog&>(page.dialog).accept();
        EXPECT_EQ(page.tabs.tabToolTip(0).toStdString(), wide);
        page.tabs.setCurrentIndex(0);
        sweep(wide);
        page.dialog.reject();
    };
    EXPECT_FALSE(show());
}

TEST_F(FirmwareDialogTest, TheFormOpensWithTheFocusOnOpenAndEnterOpensAfterAVisitToExisting) {
    robot_.onForm = [&](QDialog& form) {
        Page page = Page::of(form);
        EXPECT_EQ(form.focusWidget(), form.findChild<QPushButton*>("cmdNewOpen"));
        // The focus really moves only in the active window.
        ASSERT_TRUE(Platform::WaitUntil([&] { return form.isActiveWindow(); }, 5000));
        page.tabs.setCurrentIndex(1);
        page.tabs.setCurrentIndex(0);
        page.list.setCurrentItem(page.row("b.BIN"));
        // Return on the selected row opens it, after the detour through "Existing".
        QTest::keyClick(&page.list, Qt::Key_Return);
        Platform::DoEvents();
    };
    auto firmware = show();
    ASSERT_TRUE(firmware);
    EXPECT_EQ(firmware->Path(), dir_ + "/b.BIN");
}

TEST_F(FirmwareDialogTest, ColumnsFitTheirTextsAndACutTextShowsWhole) {
    const std::string longName = std::string(120, 'k') + ".bin";
    // Eighty 't's make the title too long for its column at the default size.
    const std::string longTitle = "Rubric 8.70 " + std::string(80, 't');
    folder_.write(longName, kernHeader(24) + longTitle);
    // A folder whose size and type texts are longer than those beside it.
    std::filesystem::create_directory(folder_ / "images");
    // 100 KiB of filler, so the size text is longer than a one-digit size.
    folder_.write("images/image.bin", std::string(100 * 1024, 'i'));
    // A folder for the side bar with a longer name than its own entries.
    const std::string bookmark = folder_ / "firmware releases";
    std::filesystem::create_directory(bookmark);
    robot_.onForm = [&](QDialog& form) {
        Page page = Page::of(form);
        // One grip resizes the form, from its corner on every page.
        auto gripInTheCorner = [&] {
            std::vector<QRect> shown;
            for (const QSizeGrip* grip : form.findChildren<QSizeGrip*>())
                if (grip->isVisibleTo(&form))
                    shown.push_back(QRect(grip->mapTo(&form, QPoint()), grip->size()));
            // Exactly one grip may be visible, and its bottom right must sit on the form's bottom
            // right.
            return shown.size() == 1 && shown.front().bottomRight() == form.rect().bottomRight();
        };
        EXPECT_TRUE(gripInTheCorner());
        // "New": two texts too long for the list share it evenly and show whole as tool tips.
        QTreeWidgetItem* cut = page.row(longName.c_str());
        // The header exactly fills the viewport, so no horizontal scroll bar appears.
        EXPECT_EQ(page.list.header()->length(), page.list.viewport()->width());
        // Odd widths split with at most one pixel between the columns.
        EXPECT_LE(std::abs(page.list.columnWidth(0) - page.list.columnWidth(1)), 1);
        EXPECT_EQ(toolTipOver(page.list, cut, 0), longName);
        EXPECT_EQ(toolTipOver(page.list, cut, 1), longTitle);
        // A name that fits gets no tip.
        EXPECT_EQ(toolTipOver(page.list, page.row("a.bin"), 0), "");
        // With room, each fits its texts and the name has what is left.
        form.resize(1800, 700);
        EXPECT_GT(page.list.columnWidth(0), neededWidth(page.list, 0));
        EXPECT_GE(page.list.columnWidth(1), neededWidth(page.list, 1));
        EXPECT_EQ(page.list.header()->length(), page.list.viewport()->width());
        form.resize(720, 480);

        // "Existing": the side bar fits its names; size, type and date fit
        // their texts in the next folder too.
        page.dialog.setSidebarUrls({QUrl("file:"), QUrl::fromLocalFile(QString::fromStdString(bookmark))});
        page.tabs.setCurrentIndex(1);
        EXPECT_TRUE(gripInTheCorner());
        auto& files = *page.dialog.findChild<QTreeView*>("treeView");
        auto& places = *page.dialog.findChild<QListView*>("sidebar");
        auto* model = files.model();
        auto sizeOf = [&](const char* name) {
            for (int row = 0; row < model->rowCount(files.rootIndex()); ++row)
                if (model->index(row, 0, files.rootIndex()).data().toString() == name)
                    return model->index(row, 1, files.rootIndex()).data().toString().toStdString();
            return std::string();
        };
        // The file dialog's model fills in its columns later, so the test waits up to 10 s for
        // a.bin's size text.
        ASSERT_TRUE(Platform::WaitUntil([&] { return !sizeOf("a.bin").empty(); }, 10000));
        EXPECT_GE(places.viewport()->width(), static_cast<QAbstractItemView&>(places).sizeHintForColumn(0));
        page.nameBox.setText(Platform::Ui::toQString(folder_ / "images"));
        static_cast<QDialog&>(page.dialog).accept();
        ASSERT_TRUE(Platform::WaitUntil([&] { return !sizeOf("image.bin").empty(); }, 10000));
        Platform::DoEvents();
        // Columns 1 to 3 are size, type and date.
        for (int column = 1; column < 4; ++column)
            EXPECT_GE(files.header()->sectionSize(column), neededWidth(files, column)) << column;
        EXPECT_EQ(files.header()->length(), files.viewport()->width());
        const int nameWidth = files.header()->sectionSize(0);
        form.resize(1000, 600);
        // Widening the form by 280 pixels must give most of the gain to the name column.
        EXPECT_GT(files.header()->sectionSize(0), nameWidth + 200);
        page.dialog.reject();
    };
    EXPECT_FALSE(show());
}

TEST_F(FirmwareDialogTest, LongPathsStayWholeAndFailuresReturnNothingQuietly) {
    // A path of more than 300 characters.
    std::filesystem::path deep = folder_.path();
    // Three 100-letter folders, so the path passes 300 characters.
    for (int i = 0; i < 3; ++i)
        deep /= std::string(100, 'd');
    std::filesystem::create_directories(deep);
    const std::string file = (deep / "k.bin").string();
    // Written directly because the helper writes relative to the folder root.
    std::ofstream(file, std::ios::binary) << kernHeader(24) + "Rubric 8.60";
    ASSERT_GT(file.size(), 300u);
    dir_ = deep.string();
    robot_.onForm = [&](QDialog& form) {
        Page page = Page::of(form);
        EXPECT_EQ(page.tabs.tabToolTip(0).toStdString(), dir_);
        page.list.setCurrentItem(page.row("k.bin"));
        UiRobot::click(form, "cmdNewOpen");
    };
    auto firmware = show();
    ASSERT_TRUE(firmware);
    EXPECT_EQ(firmware->Path(), file);

    // An identifier before the start of the chosen file.
    dir_ = folder_.path().string();
    robot_.onForm = [&](QDialog& form) { Page::of(form).openTyped(folder_ / "before.bin"); };
    // show() returns nothing, and the test expects no exception.
    EXPECT_FALSE(show());
    // An owner that names no window.
    int forms = 0;
    robot_.onForm = [&](QDialog&) { ++forms; };
    EXPECT_FALSE(finder_->ShowFirmwareDialog(dir_, 0x7FFF1234));
    // No form is shown at all for an owner that names no window.
    EXPECT_EQ(forms, 0);
}

} // namespace
