#pragma once
// What the families of GCommonDialog (one source each) share: the hook's entry,
// owner windows, the modal run through the forms seam, and the printer
// settings that the print and page setup dialogs hand back.
#include <cstdint>

#include <QPageSize>

#include "Scoutel/GCommonDialog.h"
#include "automation/Ref.h"

class QDialog;
class QPrinter;
class QWidget;

namespace Scoutel {

// The hook reaches this object and its sink only between these two points.
class GCommonDialog::HookScope {
public:
    HookScope(GCommonDialog& dialog, bool hook, const Automation::Ref<Automation::Object>& sink);
    ~HookScope();
    HookScope(const HookScope&) = delete;
    HookScope& operator=(const HookScope&) = delete;

private:
    GCommonDialog& dialog_;
    bool hook_;
    GCommonDialog* previous_ = nullptr;
};

namespace GCommonDialogParts {

// Passes a notification to the current hooked dialog; 0 when there is none.
int32_t hookEntry(int32_t hDlg, int32_t msg, int32_t wParam, int32_t lParam);

int32_t windowId(QWidget* widget);

// The owner window of a dialog: none for 0 and -1; false when the id names
// no window, which fails the dialog as the platform did.
bool findOwner(int32_t owner, QWidget*& parent);

// Runs a dialog modally through the seam; true when it ended with OK. A
// dialog that the hook placed into another window runs that window.
bool runModal(QDialog& dialog);

// Runs one of the dialogs other than the file dialogs, whose hook sees
// only its creation and its end.
bool runHooked(QDialog& dialog, bool hook);

// The page size of a paper number; an invalid one for a number without any.
QPageSize pageSizeOf(int32_t paperSize);

// The paper number of a page size; epsUser for one that has none.
int32_t paperSizeOf(const QPageSize& size);

int32_t orientationOf(const QPrinter& printer);

int32_t qualityOf(const QPrinter& printer);

// Hands the chosen settings to the caller's printer object by name; a
// property it lacks is passed over, as the dialogs always did.
void applyToPrinter(const Automation::Ref<Automation::Object>& printer, int32_t copies, int32_t orientation,
                    int32_t paperSize, int32_t quality);

} // namespace GCommonDialogParts

} // namespace Scoutel
