// The open and save file dialogs.
#include "Scoutel/GCommonDialog.h"

#include <functional>
#include <memory>
#include <vector>

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include "Scoutel/CommonDialogEnums.h"
#include "Scoutel/GCommonDialogParts.h"
#include "ui/Text.h"

namespace Scoutel {

using namespace GCommonDialogParts;

namespace {

// One filter pair: what the user reads, and the patterns separated by ";".
struct FilterPair {
    std::string description;
    // The patterns as the caller gave them, such as "*.png;*.jpg"; they are split only when turned
    // into a Qt filter.
    std::string pattern;
};

// Splits the filter at every '|' or ':' and pairs the pieces in order, so "Text|*.txt|All|*.*"
// gives (Text, *.txt) and (All, *.*); an empty filter gives one empty piece and so no pairs.
std::vector<FilterPair> filterPairs(const std::string& filter) {
    std::vector<std::string> pieces(1);
    for (char c : filter) {
        if (c == '|' || c == ':')
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    std::vector<FilterPair> pairs;
    // A trailing odd piece has no partner and is dropped, so "Text|*.txt|All" yields only the
    // first pair.
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
        // A pair with both parts empty, such as the end of "Text|*.txt||", ends the list and hides
        // any later pairs.
        if (pieces[i].empty() && pieces[i + 1].empty())
            break;
        pairs.push_back({pieces[i], pieces[i + 1]});
    }
    return pairs;
}

// The pair as the Qt dialog takes it: the description shown, its patterns in
// brackets (hidden), and "*.*" as "*" so that names without a point match too.
QString qtNameFilter(const FilterPair& pair) {
    QStringList patterns;
    // Empty patterns from ";;" or a trailing ';' are skipped and each is trimmed, so the pair
    // (Pics, "*.png; *.*") becomes "Pics (*.png *)".
    for (const QString& pattern : Platform::Ui::toQString(pair.pattern).split(';', Qt::SkipEmptyParts))
        patterns << (pattern.trimmed() == "*.*" ? QStringLiteral("*") : pattern.trimmed());
    return Platform::Ui::toQString(pair.description) + " (" + patterns.join(' ') + ")";
}

// The file dialog whose OK the hook may veto: the veto comes after the
// dialog's own checks, as the file-OK notification did.
class HookedFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    // Asked only when the dialog is ending with OK; false keeps it open, and an unset function
    // never vetoes.
    std::function<bool()> confirm;
    // A folder typed into the name box is entered by accept, which does
    // not tell directoryEntered.
    std::function<void(const QString&)> folderEntered;

    // The folder is compared before and after the base accept, so folderEntered fires only when
    // accept really changed the directory.
    void accept() override {
        const QString before = directory().absolutePath();
        QFileDialog::accept();
        if (folderEntered && directory().absolutePath() != before)
            folderEntered(directory().absolutePath());
    }

    // Only an OK ending can be vetoed; a cancel always closes.
    void done(int result) override {
        if (result == QDialog::Accepted && confirm && !confirm())
            return;
        QFileDialog::done(result);
    }
};

} // namespace

// Every reference binds to the caller's own argument, so results written here land straight in the
// caller's variables and a request must not outlive the call that built it; dialogFlags is
// computed input, and flags receives it on success.
struct GCommonDialog::FileRequest {
    bool save;
    std::string& filename;
    std::string& fileTitle;
    std::string& filter;
    int32_t& filterIndex;
    const std::string& initDir;
    const std::string& title;
    const std::string& defaultExt;
    int32_t owner;
    int32_t& flags;
    int32_t dialogFlags;
    bool multiSelect;
    bool fileMustExist;
    bool hook;
    const Automation::Ref<Automation::Object>& sink;
};

bool GCommonDialog::runFileDialog(FileRequest& request) {
    apiReturn_ = 0;
    extendedError_ = 0;
    // Parsed up front because both the Qt filter list and the match after OK use the same pairs.
    const auto pairs = filterPairs(request.filter);
    QWidget* parent = nullptr;
    // Either check keeps the dialog from being shown, and the failure tail then sets apiReturn_ to
    // kFailed; a NUL inside the name is allowed only for multi-select.
    if (!findOwner(request.owner, parent))
        extendedError_ = CDERR_DIALOGFAILURE;
    else if (request.filename.find('\0') != std::string::npos && !request.multiSelect)
        extendedError_ = FNERR_INVALIDFILENAME;
    bool accepted = false;
    QStringList chosen;
    QString chosenFilter;
    if (extendedError_ == 0) {
        // Held in a QPointer because a hook call or the modal run may destroy the dialog; the
        // pointer then becomes null rather than dangling, and each use below checks it.
        QPointer<HookedFileDialog> dialog = new HookedFileDialog(parent);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setOption(QFileDialog::HideNameFilterDetails);
        dialog->setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Qt's overwrite prompt follows OFN_OVERWRITEPROMPT: without that bit,
        // DontConfirmOverwrite is turned on.
        if (request.save)
            dialog->setOption(QFileDialog::DontConfirmOverwrite,
                              (request.dialogFlags & OFN_OVERWRITEPROMPT) == 0);
        // Multi-select wins over fileMustExist, and it demands existing files itself.
        dialog->setFileMode(request.multiSelect     ? QFileDialog::ExistingFiles
                            : request.fileMustExist ? QFileDialog::ExistingFile
                                                    : QFileDialog::AnyFile);
        QStringList nameFilters;
        for (const auto& pair : pairs)
            nameFilters << qtNameFilter(pair);
        if (!nameFilters.isEmpty()) {
            dialog->setNameFilters(nameFilters);
            // filterIndex is 1-based; one outside 1 to the count falls back to the first filter,
            // so 3 with two filters selects index 0.
            const int32_t index = request.filterIndex >= 1 && request.filterIndex <= nameFilters.size()
                                      ? request.filterIndex - 1
                                      : 0;
            dialog->selectNameFilter(nameFilters[index]);
        }
        if (!request.title.empty())
            dialog->setWindowTitle(Platform::Ui::toQString(request.title));
        dialog->setDefaultSuffix(Platform::Ui::toQString(request.defaultExt));
        if (!request.initDir.empty())
            dialog->setDirectory(Platform::Ui::toQString(request.initDir));
        if (!request.filename.empty())
            dialog->selectFile(Platform::Ui::toQString(request.filename));

        HookScope scope(*this, request.hook, request.sink);
        if (request.hook) {
            // Checked on each call, so a destroyed dialog gives window id 0.
            auto hDlg = [dialog] { return dialog ? windowId(dialog) : 0; };
            // Shared by the signal connection and the accept override, which hold separate copies
            // of folderChanged, so a folder reported by both notifies the hook only once.
            auto lastFolder = std::make_shared<QString>();
            auto folderChanged = [hDlg, lastFolder](const QString& folder) {
                if (folder == *lastFolder)
                    return;
                *lastFolder = folder;
                hookEntry(hDlg(), HookMessage::Notify, 0, HookMessage::FolderChange);
            };
            // The dialog is the context object, so these connections end with it.
            QObject::connect(dialog, &QFileDialog::directoryEntered, dialog, folderChanged);
            dialog->folderEntered = folderChanged;
            QObject::connect(dialog, &QFileDialog::currentChanged, dialog, [hDlg] {
                hookEntry(hDlg(), HookMessage::Notify, 0, HookMessage::SelectionChange);
            });
            QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                             [hDlg] { hookEntry(hDlg(), HookMessage::Notify, 0, HookMessage::TypeChange); });
            // A non-zero hook answer to FileOK vetoes the OK through the done override.
            dialog->confirm = [hDlg] {
                return hookEntry(hDlg(), HookMessage::Notify, 0, HookMessage::FileOK) == 0;
            };
            // InitDialog goes before any notification; the hook may destroy the dialog here, hence
            // the check that follows.
            hookEntry(hDlg(), HookMessage::InitDialog, 0, 0);
            // The start folder counts as the first folder change.
            if (dialog)
                folderChanged(dialog->directory().absolutePath());
        }
        if (dialog) {
            // Destroy is sent only if the dialog survived the run.
            accepted = runModal(*dialog);
            if (request.hook)
                hookEntry(windowId(dialog), HookMessage::Destroy, 0, 0);
        }
        if (dialog) {
            // Results are copied out before the explicit delete, which is needed because the
            // dialog was made with new and a null parent owns nothing.
            chosen = dialog->selectedFiles();
            chosenFilter = dialog->selectedNameFilter();
            delete dialog.data();
        } else {
            // A dialog that vanished counts as cancelled.
            accepted = false;
        }
    }
    // An OK with no files falls to the failure tail with apiReturn_ still 0.
    if (accepted && !chosen.isEmpty()) {
        apiReturn_ = 1;
        if (request.multiSelect) {
            // Several names: the folder, then each name, NUL after each and
            // one more at the end; a single name stands as a full path.
            std::string buffer;
            if (chosen.size() == 1) {
                buffer = Platform::Ui::fromQString(chosen.front());
            } else {
                // Two files /home/a/x.txt and /home/a/y.txt give "/home/a", "x.txt" and "y.txt"
                // joined by NULs and ended by two more; the folder is taken from the first file.
                buffer = Platform::Ui::fromQString(QFileInfo(chosen.front()).absolutePath());
                for (const QString& file : chosen)
                    buffer += '\0' + Platform::Ui::fromQString(QFileInfo(file).fileName());
            }
            request.filename = buffer + std::string(2, '\0');
        } else {
            request.filename = Platform::Ui::fromQString(chosen.front());
        }
        // The title always comes from the first chosen file's full path.
        request.fileTitle = VBGetFileTitle(Platform::Ui::fromQString(chosen.front()));
        // flags reports the flags built on entry, not anything chosen in the dialog.
        request.flags = request.dialogFlags;
        for (size_t i = 0; i < pairs.size(); ++i) {
            // With the details hidden, the dialog names a pair by its description.
            if (qtNameFilter(pairs[i]) == chosenFilter ||
                Platform::Ui::toQString(pairs[i].description).trimmed() == chosenFilter) {
                // The first matching pair wins; when none matches, filterIndex and filter stay as
                // the caller gave them.
                request.filterIndex = static_cast<int32_t>(i + 1);
                // The filter is cut down to the chosen pair, its description and pattern split by
                // a NUL.
                request.filter = pairs[i].description + '\0' + pairs[i].pattern;
                break;
            }
        }
        return true;
    }
    // A cancel leaves apiReturn_ at 0, and only a check that failed before the dialog sets
    // kFailed; either way every output is reset below, with filterIndex at -1.
    if (extendedError_ != 0)
        apiReturn_ = kFailed;
    request.filename.clear();
    request.fileTitle.clear();
    request.flags = 0;
    request.filterIndex = -1;
    request.filter.clear();
    return false;
}

bool GCommonDialog::VBGetOpenFileName2(std::string& Filename, std::string& FileTitle, bool FileMustExist,
                                       bool MultiSelect, bool& ReadOnly, bool HideReadOnly,
                                       std::string& Filter, int32_t& FilterIndex, const std::string& InitDir,
                                       const std::string& DlgTitle, const std::string& DefaultExt,
                                       int32_t Owner, int32_t& Flags, bool Hook, int32_t hInstance,
                                       int32_t TemplateName,
                                       const Automation::Ref<Automation::Object>& EventSink) {
    (void)TemplateName; // no dialog templates exist here: the bit only travels in the flags
    // Of the caller's Flags only OFN_ENABLETEMPLATE is read, and only with a positive hInstance;
    // all other bits come from the boolean arguments.
    int32_t dialogFlags = (ReadOnly ? OFN_READONLY : 0) | (HideReadOnly ? OFN_HIDEREADONLY : 0) |
                          (FileMustExist ? OFN_FILEMUSTEXIST : 0) |
                          (MultiSelect ? OFN_ALLOWMULTISELECT | OFN_EXPLORER : 0);
    if ((Flags & OFN_ENABLETEMPLATE) != 0 && hInstance > 0)
        dialogFlags |= OFN_ENABLETEMPLATE;
    if (Hook)
        dialogFlags |= OFN_ENABLEHOOK | OFN_EXPLORER;
    FileRequest request{false,       Filename,    FileTitle,     Filter, FilterIndex,
                        InitDir,     DlgTitle,    DefaultExt,    Owner,  Flags,
                        dialogFlags, MultiSelect, FileMustExist, Hook,   EventSink};
    bool ok = runFileDialog(request);
    // Flags equals dialogFlags after success, so ReadOnly comes back true only when it went in
    // true; a failure sets Flags to 0 and ReadOnly to false.
    ReadOnly = ok && (Flags & OFN_READONLY) != 0;
    return ok;
}

bool GCommonDialog::VBGetOpenFileName(std::string& Filename, std::string& FileTitle, bool FileMustExist,
                                      bool MultiSelect, bool& ReadOnly, bool HideReadOnly,
                                      std::string& Filter, int32_t& FilterIndex, const std::string& InitDir,
                                      const std::string& DlgTitle, const std::string& DefaultExt,
                                      int32_t Owner, int32_t& Flags, bool Hook,
                                      const Automation::Ref<Automation::Object>& EventSink) {
    // Clearing the bit in the caller's Flags means the template check in VBGetOpenFileName2 never
    // passes, besides hInstance being 0.
    Flags &= ~OFN_ENABLETEMPLATE;
    return VBGetOpenFileName2(Filename, FileTitle, FileMustExist, MultiSelect, ReadOnly, HideReadOnly, Filter,
                              FilterIndex, InitDir, DlgTitle, DefaultExt, Owner, Flags, Hook, 0, 0,
                              EventSink);
}

bool GCommonDialog::VBGetSaveFileName2(std::string& Filename, std::string& FileTitle, bool OverWritePrompt,
                                       std::string& Filter, int32_t& FilterIndex, const std::string& InitDir,
                                       const std::string& DlgTitle, const std::string& DefaultExt,
                                       int32_t Owner, int32_t& Flags, bool Hook, int32_t hInstance,
                                       int32_t TemplateName,
                                       const Automation::Ref<Automation::Object>& EventSink) {
    (void)TemplateName;
    // Save always hides the read-only box and never multi-selects or requires the file to exist.
    int32_t dialogFlags = (OverWritePrompt ? OFN_OVERWRITEPROMPT : 0) | OFN_HIDEREADONLY;
    if ((Flags & OFN_ENABLETEMPLATE) != 0 && hInstance > 0)
        dialogFlags |= OFN_ENABLETEMPLATE;
    // The hook comes in as for open: its bit and the Explorer style.
    if (Hook)
        dialogFlags |= OFN_ENABLEHOOK | OFN_EXPLORER;
    FileRequest request{true,  Filename, FileTitle,   Filter, FilterIndex, InitDir, DlgTitle, DefaultExt,
                        Owner, Flags,    dialogFlags, false,  false,       Hook,    EventSink};
    return runFileDialog(request);
}

bool GCommonDialog::VBGetSaveFileName(std::string& Filename, std::string& FileTitle, bool OverWritePrompt,
                                      std::string& Filter, int32_t& FilterIndex, const std::string& InitDir,
                                      const std::string& DlgTitle, const std::string& DefaultExt,
                                      int32_t Owner, int32_t& Flags, bool Hook,
                                      const Automation::Ref<Automation::Object>& EventSink) {
    // As for open, the template bit is cleared in the caller's own Flags before forwarding.
    Flags &= ~OFN_ENABLETEMPLATE;
    return VBGetSaveFileName2(Filename, FileTitle, OverWritePrompt, Filter, FilterIndex, InitDir, DlgTitle,
                              DefaultExt, Owner, Flags, Hook, 0, 0, EventSink);
}

// Only '/' separates, so "/a/b.txt" gives "b.txt", "b.txt" stays whole and "/a/" gives an empty
// title.
std::string GCommonDialog::VBGetFileTitle(const std::string& sFIle) {
    const size_t slash = sFIle.find_last_of('/');
    return slash == std::string::npos ? sFIle : sFIle.substr(slash + 1);
}

} // namespace Scoutel
