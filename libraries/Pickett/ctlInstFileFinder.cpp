/*
 * Lets the user pick a folder and lists in it either installation package documents or firmware
 * images, chosen by installationType_. A mode change goes through setInstallationType, which may
 * run chkFirmwareOnly_Click to keep the check box in step and relist. Each listing goes through
 * listPackages or listFirmware. Each of those stores currentDirectory_, refreshes the caption,
 * clears the rows and emits Selection(false) before adding rows tagged with their document or
 * firmware object. Firmware rows arrive through the FirmwareFound signal while GetFirmwares runs.
 * The selection accessors read the selected row's tag only when the mode matches, and user-driven
 * handlers run inside fromUser so their errors are reported under Title.
 */
#include "Pickett/ctlInstFileFinder.h"

#include <cmath>
#include <filesystem>
#include <set>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include "Pickett/EnhBrowseFolder.h"
#include "Scrivel/DocFinder.h"
#include "automation/Runtime.h"
#include "files/FilePaths.h"
#include "messages/GuardedEntry.h"
#include "messages/ModalBox.h"
#include "seams/Seams.h"
#include "ui/Guarded.h"
#include "ui/ListView.h"
#include "ui/Text.h"
#include "ui/Twips.h"

namespace Pickett {

namespace {

namespace fs = std::filesystem;
using Automation::Ref;
using Platform::Ui::toPixels;
using Platform::Ui::toQString;

// Shown before the folder path, and also part of the text measured to decide whether the whole
// path fits in the label.
constexpr const char* CaptionPrefix = "Current Directory: ";

// One box for all the documents of a listing that could not be read.
std::string unreadableText(const std::vector<Automation::Error>& failures) {
    // The heading is singular or plural by count, and each failure's description follows after a
    // blank line; two failures give the plural heading and two paragraphs.
    std::string text = failures.size() == 1 ? "This package document cannot be read and is not listed:"
                                            : "These package documents cannot be read and are not listed:";
    for (const auto& failure : failures)
        text += "\n\n" + failure.Description();
    return text + "\n\nReplace or remove the damaged file, or Browse to another folder.";
}

// The ways the folder's files write the firmware extension "bin": the finder
// takes one at a time, and "FW.BIN" is firmware as much as "fw.bin" is.
std::set<std::string> firmwareExtensionsIn(const std::string& folder) {
    // "bin" is always present, so the lowercase spelling is searched even in a folder that has
    // none or cannot be read.
    std::set<std::string> spellings{"bin"};
    std::error_code error;
    // Iteration ends quietly at the first error, such as a missing folder, keeping the spellings
    // gathered so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // rfind takes the last dot, so "a.tar.BIN" yields "BIN" and names without a dot are
        // skipped; the set keeps "BIN" once however many files use it.
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && Automation::lowerCase(name.substr(dot + 1)) == "bin")
            spellings.insert(name.substr(dot + 1));
    }
    return spellings;
}

// What the file system tells of a folder: its full path and its own name.
struct FolderInfo {
    std::string path;
    std::string name;
};

FolderInfo folderOf(const std::string& folder) {
    // Error 76 names the folder; callers such as updateFolderCaption let it propagate.
    if (!Platform::Files::FolderExists(folder))
        Automation::raise(76, "Pickett", "Path not found: \"" + folder + "\"");
    std::error_code error;
    std::string path = fs::absolute(folder, error).lexically_normal().string();
    // A trailing slash is dropped, but never the lone root, so filename() gives the folder's own
    // name: "/opt/pkgs/" becomes "/opt/pkgs", named "pkgs".
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return {path, fs::path(path).filename().string()};
}

// The hourglass while a folder is listed, whichever way the listing ends.
struct WaitCursor {
    // The destructor restores the cursor, so an exception thrown while listing cannot leave the
    // hourglass showing.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

ctlInstFileFinder::ctlInstFileFinder(QWidget* parent) : QWidget(parent) {
    lblCurrDir = new QLabel(tr("Current directory: "), this);
    lblCurrDir->setObjectName("lblCurrDir");
    lstDistribution = new Platform::Ui::ListView(this);
    lstDistribution->setObjectName("lstDistribution");
    lstDistribution->setSelectionMode(QAbstractItemView::SingleSelection);
    cmdDistrBrowse = new QPushButton(tr("Browse..."), this);
    cmdDistrBrowse->setObjectName("cmdDistrBrowse");
    chkFirmwareOnly = new QCheckBox(tr("I want to install a new &firmware only."), this);
    chkFirmwareOnly->setObjectName("chkFirmwareOnly");
    // Keyboard order: list, then check box, then Browse.
    setTabOrder(lstDistribution, chkFirmwareOnly);
    setTabOrder(chkFirmwareOnly, cmdDistrBrowse);

    // Only the user's clicks: a change made by a program runs the click's
    // handling itself, so that its errors reach that program.
    connect(chkFirmwareOnly, &QCheckBox::clicked, this,
            [this] { fromUser("chkFirmwareOnly", [this] { chkFirmwareOnly_Click(); }); });
    // Handled by cmdDistrBrowse_Click under fromUser, so errors from relisting are reported rather
    // than thrown into the event loop.
    connect(cmdDistrBrowse, &QPushButton::clicked, this,
            [this] { fromUser("cmdDistrBrowse", [this] { cmdDistrBrowse_Click(); }); });
    // A row chosen with the keyboard counts as a click; a choice the user
    // takes back (Ctrl+Space, a click beside the rows) is reported too.
    connect(lstDistribution, &Platform::Ui::ListView::SelectionChange, this, [this](QTreeWidgetItem* row) {
        // A null row means nothing is chosen any more, which is reported as Selection(false).
        fromUser("lstDistribution", [this, row] { Q_EMIT Selection(row != nullptr); });
    });
    connect(lstDistribution, &Platform::Ui::ListView::ColumnClick, this,
            [this](int column) { lstDistribution->sortByHeader(column); });
    // The check box and the button side by side, and a few rows between them and the caption.
    setMinimumSize(minimumSizeHint());
    // Places the children at the size just set; resizeEvent repeats this on each later resize.
    arrange();
}

ctlInstFileFinder::~ctlInstFileFinder() = default;

// where names the control in an error report, and Title is its caption.
void ctlInstFileFinder::fromUser(const char* where, const std::function<void()>& body) {
    // The finders' errors name the document or folder that failed.
    Platform::Ui::guarded(where, Title, body);
}

// --- properties --------------------------------------------------------------------

std::string ctlInstFileFinder::CurrentDirectory() {
    // Empty means never set: the program's folder is stored, so later reads and the first listing
    // agree on it.
    if (currentDirectory_.empty())
        currentDirectory_ = Platform::Seams::programFolder();
    return currentDirectory_;
}

void ctlInstFileFinder::setCurrentDirectory(const std::string& folder) {
    // Stored before the caption is refreshed, so a missing folder raises error 76 with
    // currentDirectory_ already changed.
    currentDirectory_ = folder;
    updateFolderCaption();
}

Ref<Automation::Object> ctlInstFileFinder::selectedTag(int32_t mode) const {
    const auto selected = lstDistribution->selectedItems();
    // Null when the rows were listed for the other mode, nothing is selected, or the selected row
    // carries no object, as a package row left behind when its version could not be read.
    if (installationType_ != mode || selected.isEmpty() || !lstDistribution->Tag(selected.front()).isObject())
        return nullptr;
    return lstDistribution->Tag(selected.front()).toObject();
}

Ref<Scrivel::KSDoc> ctlInstFileFinder::SelectedPackage() const {
    return selectedTag(IT_Package).as<Scrivel::KSDoc>();
}

Ref<Scoutel::Firmware> ctlInstFileFinder::SelectedFirmware() const {
    return selectedTag(IT_Firmware_only).as<Scoutel::Firmware>();
}

std::string ctlInstFileFinder::FilePath() const {
    // Each mode reads only its own selection, so the result is empty whenever nothing of that mode
    // is chosen.
    if (installationType_ == IT_Package) {
        auto package = SelectedPackage();
        return package ? package->Path() : std::string();
    }
    auto firmware = SelectedFirmware();
    return firmware ? firmware->Path() : std::string();
}

void ctlInstFileFinder::setFilePath(const std::string& path) {
    // A path that is not an existing file changes nothing and reports nothing.
    if (!Platform::Files::FileExists(path))
        return;
    std::error_code error;
    // The row is looked up by this normalized path, so a relative or dotted path can still find
    // its row.
    const fs::path file = fs::absolute(path, error).lexically_normal();
    setCurrentDirectory(file.parent_path().string());
    // The listing is done here rather than through Load, and loaded_ is then set so a later Load
    // does not list again.
    if (installationType_ == IT_Firmware_only)
        listFirmware(currentDirectory_);
    else
        listPackages(currentDirectory_);
    loaded_ = true;
    selectListed(file.string());
}

void ctlInstFileFinder::selectListed(const std::string& path) {
    // If the file is not among the rows, nothing is selected and no signal is sent.
    if (QTreeWidgetItem* row = lstDistribution->FindItem(path)) {
        lstDistribution->setCurrentItem(row);
        row->setSelected(true);
        Q_EMIT Selection(true);
    }
}

void ctlInstFileFinder::setInstallationType(int32_t value) {
    // The early return also ends the re-entry from chkFirmwareOnly_Click once the mode is stored.
    if (value == installationType_)
        return;
    const bool firmware = value == IT_Firmware_only;
    // When the check box disagrees, it is set and its handling is run; this re-enters here with
    // the box matching, stores the mode, sets up the columns and relists if loaded.
    if (chkFirmwareOnly->isChecked() != firmware) {
        chkFirmwareOnly->setChecked(firmware);
        chkFirmwareOnly_Click();
        // The click's handling has stored the mode and listed the folder.
        if (installationType_ == value)
            return;
    }
    // Reached when the check box already matched the requested mode.
    installationType_ = value;
    setUpColumns();
}

void ctlInstFileFinder::setFirmwareModeOnly(bool value) {
    if (value == firmwareModeOnly_)
        return;
    // Firmware mode is chosen before the check box is hidden; clearing the flag keeps whatever
    // mode is current.
    if (value)
        setInstallationType(IT_Firmware_only);
    firmwareModeOnly_ = value;
    chkFirmwareOnly->setVisible(!value);
}

void ctlInstFileFinder::Load() {
    if (loaded_)
        return;
    // A listing that fails leaves the control unloaded.
    listCurrentDirectory();
    loaded_ = true;
}

void ctlInstFileFinder::listCurrentDirectory() {
    // Any other value, such as 0 before the first show, lists nothing.
    if (installationType_ == IT_Package)
        listPackages(CurrentDirectory());
    else if (installationType_ == IT_Firmware_only)
        listFirmware(CurrentDirectory());
}

// --- the user's controls -------------------------------------------------------------

void ctlInstFileFinder::chkFirmwareOnly_Click() {
    if (chkFirmwareOnly->isChecked()) {
        setInstallationType(IT_Firmware_only);
    } else {
        setInstallationType(IT_Package);
    }
    // Before the first Load only the columns change; the rows wait for Load.
    if (loaded_)
        listCurrentDirectory();
}

void ctlInstFileFinder::cmdDistrBrowse_Click() {
    auto browser = Automation::New<EnhBrowseFolder>();
    if (installationType_ == IT_Firmware_only)
        browser->setTitle("Select the directory containing the firmware to be uploaded.");
    else if (installationType_ == IT_Package)
        browser->setTitle("Select the directory containing the installation package to be uploaded.");
    // Only folders can be chosen in the dialog.
    browser->setFlags(BIF_RETURNONLYFSDIRS);
    const std::string chosen = browser->ShowBrowseDialog(this, CurrentDirectory());
    // Read before relisting, because listing clears the rows and with them the selection.
    const std::string before = FilePath();
    // An empty result is a cancel, which keeps the current folder.
    if (!chosen.empty())
        setCurrentDirectory(chosen);
    // Also after a cancel: the folder may have changed on the disk. The
    // user's choice stays while it is still listed.
    if (installationType_ == IT_Package)
        listPackages(CurrentDirectory());
    else
        listFirmware(CurrentDirectory());
    if (!before.empty())
        selectListed(before);
}

void ctlInstFileFinder::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // 0 means the mode was never set; the first show picks package mode, with any error reported
    // under this control's name.
    if (installationType_ == 0)
        fromUser("ctlInstFileFinder", [this] { setInstallationType(IT_Package); });
}

// --- the list ------------------------------------------------------------------------

void ctlInstFileFinder::setUpColumns() {
    // Firmware mode keeps the current rows here, while package mode clears them first; both
    // rebuild the headers and turn sorting on.
    if (installationType_ == IT_Firmware_only) {
        lstDistribution->ClearColumns();
        lstDistribution->AddColumn("", "Name", 0);
        lstDistribution->AddColumn("", "FileName", 0);
        lstDistribution->setSorted(true);
    } else if (installationType_ == IT_Package) {
        lstDistribution->ClearItems();
        lstDistribution->ClearColumns();
        lstDistribution->AddColumn("", "Name", 0);
        lstDistribution->AddColumn("", "Version", 0);
        lstDistribution->AddColumn("", "Date", 0);
        lstDistribution->setSorted(true);
    }
    sizeColumns();
}

void ctlInstFileFinder::sizeColumns() {
    // With no columns there is nothing to size, and the division below would be by zero.
    const int columns = lstDistribution->columnCount();
    if (columns == 0)
        return;
    // 1/n to four places, times the list's width, less a share of 325 twips.
    const double share = std::round(10000.0 / columns) / 10000.0;
    // With 3 columns, share is 0.3333; a list 6000 twips wide gives 0.3333 × 6000 − 108.33 ≈ 1891
    // twips for each column.
    const double width = share * Platform::Ui::toTwips(lstDistribution->width()) - 325.0 / columns;
    for (int column = 0; column < columns; ++column)
        lstDistribution->setColumnWidthTwips(column, width);
}

void ctlInstFileFinder::listPackages(const std::string& folder) {
    // Created first, so the cursor is restored whichever way the listing ends.
    WaitCursor wait;
    currentDirectory_ = folder;
    updateFolderCaption();
    lstDistribution->ClearItems();
    // The previous choice went with the cleared rows, so listeners are told it is gone.
    Q_EMIT Selection(false);
    auto finder = Automation::New<Scrivel::DocFinder>();
    auto docs = finder->GetKSDocs(folder);
    // From the first document's date on, a document is listed with what it
    // can show.
    bool lenient = false;
    // An error reading the first document's name or version aborts the listing and propagates;
    // after one document has succeeded, later failures skip to the next document.
    for (const auto& doc : *docs) {
        QTreeWidgetItem* row = nullptr;
        try {
            // The document's texts are Windows-1252, its path is the disk's.
            row = lstDistribution->AddItem(doc->Path(), Automation::cp1252ToUtf8(doc->ApplicationName()));
            lstDistribution->setText(row, 1, Automation::cp1252ToUtf8(doc->Version()));
        } catch (const Automation::Error&) {
            if (!lenient)
                throw;
            continue;
        }
        lenient = true;
        try {
            // An unreadable date leaves that column empty but still tags the row, so it can be
            // chosen.
            lstDistribution->setText(row, 2, Automation::shortDate(doc->BuildDate().days));
        } catch (const Automation::Error&) {
        }
        lstDistribution->setTag(row, doc);
    }
    // Documents the finder could not read are gathered and reported in one box after the listing.
    if (!finder->Unreadable().empty())
        Platform::ShowModalBox(unreadableText(finder->Unreadable()), Title);
}

void ctlInstFileFinder::listFirmware(const std::string& folder) {
    // A fresh finder for each listing; its signal feeds firmwareFound, and the connection is kept
    // in firmwareFound_.
    firmwareFinder_ = Automation::New<Scoutel::FirmwareFinder>();
    firmwareFound_ = firmwareFinder_->FirmwareFound.connect(
        [this](Ref<Scoutel::Firmware> oFirmware) { firmwareFound(oFirmware); });
    lstDistribution->ClearItems();
    Q_EMIT Selection(false);
    WaitCursor wait;
    currentDirectory_ = folder;
    updateFolderCaption();
    // The same filter_ applies to every extension searched below.
    firmwareFinder_->setFilter(filter_);
    // Each spelling is searched separately: a folder holding "a.bin" and "B.BIN" is searched for
    // "BIN" and for "bin".
    for (const std::string& extension : firmwareExtensionsIn(folder))
        firmwareFinder_->GetFirmwares(folder, extension);
    lstDistribution->update();
}

void ctlInstFileFinder::firmwareFound(const Ref<Scoutel::Firmware>& oFirmware) {
    // The image's name is Windows-1252.
    auto* row = lstDistribution->AddItem(
        oFirmware->Path(), Automation::cp1252ToUtf8(Scoutel::CleanKernelName(oFirmware->FirmwareName())));
    // The row is keyed by the image's path for selectListed, tagged for SelectedFirmware, and
    // shows the bare file name in the second column.
    lstDistribution->setTag(row, oFirmware);
    lstDistribution->setText(row, 1, fs::path(oFirmware->Path()).filename().string());
    lstDistribution->update();
}

void ctlInstFileFinder::updateFolderCaption() {
    // Raises error 76 when the folder no longer exists.
    const auto folder = folderOf(currentDirectory_);
    // 200 twips are kept free inside the label.
    const double room = Platform::Ui::toTwips(lblCurrDir->width()) - 200;
    // When the whole path does not fit, only "/.../" and the folder's own name are shown, and the
    // tooltip always holds the full path.
    if (room >= Platform::Ui::textWidthTwips(*this, CaptionPrefix + currentDirectory_))
        lblCurrDir->setText(toQString(CaptionPrefix + folder.path));
    else
        lblCurrDir->setText(toQString(CaptionPrefix + std::string("/.../") + folder.name));
    lblCurrDir->setToolTip(toQString(folder.path));
}

// --- layout ----------------------------------------------------------------------------

void ctlInstFileFinder::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void ctlInstFileFinder::arrange() {
    const int w = width();
    const int h = height();
    const QSize button = cmdDistrBrowse->sizeHint();
    const QSize check = chkFirmwareOnly->sizeHint();
    const int labelHeight = lblCurrDir->sizeHint().height();
    const int left = toPixels(25);
    // Label across the top; the numbers are twips given to toPixels.
    lblCurrDir->setGeometry(left, toPixels(10), std::max(0, w - left - toPixels(15)), labelHeight);
    // The list fills the space between the label and the bottom row of controls, and is never
    // given a negative size.
    lstDistribution->setGeometry(left, toPixels(10) + labelHeight + toPixels(15),
                                 std::max(0, w - left - toPixels(15)),
                                 std::max(0, h - labelHeight - button.height() - toPixels(50)));
    // Browse sits bottom right and the check box bottom left.
    cmdDistrBrowse->setGeometry(w - button.width() - toPixels(15), h - button.height() - toPixels(10),
                                button.width(), button.height());
    chkFirmwareOnly->setGeometry(left, h - check.height() - toPixels(15), check.width(), check.height());
    // Columns follow the list's new width.
    sizeColumns();
    // A wider label may now hold the whole folder.
    if (!currentDirectory_.empty()) {
        // A caption that cannot be refreshed, as for a folder deleted since it was listed, keeps
        // its old text instead of failing the layout.
        try {
            updateFolderCaption();
        } catch (const Automation::Error&) {
        }
    }
}

QSize ctlInstFileFinder::minimumSizeHint() const {
    const QSize button = cmdDistrBrowse->sizeHint();
    const QSize check = chkFirmwareOnly->sizeHint();
    // The width holds the check box and the button side by side plus 240 twips of margins; the
    // height holds the label, the button and about five rows of text.
    return {check.width() + button.width() + toPixels(25 + 15 + 200),
            lblCurrDir->sizeHint().height() + button.height() + 5 * fontMetrics().height()};
}

} // namespace Pickett
