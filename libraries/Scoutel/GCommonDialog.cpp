// The hook and what every family of dialog shares; each family (file,
// colour, font, print, page setup) has a source of its own.
#include "Scoutel/GCommonDialog.h"

#include <utility>

#include <QDialog>
#include <QWidget>

#include "Scoutel/GCommonDialogParts.h"
#include "ui/Forms.h"

namespace Scoutel {

namespace {

// The one current hooked dialog of the thread; the hook's entry points find
// it here, as the platform's hook procedures did.
thread_local GCommonDialog* currentDialog = nullptr;

} // namespace

namespace GCommonDialogParts {

int32_t hookEntry(int32_t hDlg, int32_t msg, int32_t wParam, int32_t lParam) {
    return currentDialog ? currentDialog->DialogHook(hDlg, msg, wParam, lParam) : 0;
}

int32_t windowId(QWidget* widget) {
    return static_cast<int32_t>(widget->winId());
}

bool findOwner(int32_t owner, QWidget*& parent) {
    parent = nullptr;
    if (owner == 0 || owner == -1)
        return true;
    parent = QWidget::find(static_cast<WId>(static_cast<uint32_t>(owner)));
    return parent != nullptr;
}

bool runModal(QDialog& dialog) {
    auto* top = qobject_cast<QDialog*>(dialog.window());
    if (!top || top == &dialog)
        return Platform::Ui::ShowModal(dialog) == QDialog::Accepted;
    bool accepted = false;
    auto finished = QObject::connect(&dialog, &QDialog::finished, top, [&accepted, top](int result) {
        accepted = result == QDialog::Accepted;
        top->done(result);
    });
    Platform::Ui::ShowModal(*top);
    QObject::disconnect(finished);
    return accepted;
}

bool runHooked(QDialog& dialog, bool hook) {
    if (hook)
        hookEntry(windowId(&dialog), HookMessage::InitDialog, 0, 0);
    const bool accepted = runModal(dialog);
    if (hook)
        hookEntry(windowId(&dialog), HookMessage::Destroy, 0, 0);
    return accepted;
}

} // namespace GCommonDialogParts

GCommonDialog::HookScope::HookScope(GCommonDialog& dialog, bool hook,
                                    const Automation::Ref<Automation::Object>& sink)
    : dialog_(dialog), hook_(hook) {
    if (!hook_)
        return;
    previous_ = std::exchange(currentDialog, &dialog_);
    dialog_.eventSink_ = sink;
}

GCommonDialog::HookScope::~HookScope() {
    if (!hook_)
        return;
    dialog_.eventSink_ = nullptr;
    currentDialog = previous_;
}

bool GCommonDialog::failed(int32_t extendedError) {
    apiReturn_ = kFailed;
    extendedError_ = extendedError;
    return false;
}

int32_t GCommonDialog::DialogHook(int32_t hDlg, int32_t msg, int32_t wParam, int32_t lParam) {
    // A handler may drop the sink; keep it for the call.
    auto sinkObject = eventSink_;
    auto* sink = dynamic_cast<IDialogHookSink*>(sinkObject.get());
    if (!sink)
        return 0;
    switch (msg) {
    case HookMessage::InitDialog:
        return sink->InitDialog(hDlg);
    case HookMessage::Destroy:
        sink->DialogClose();
        return 0;
    case HookMessage::Command:
        sink->WMCommand(hDlg, wParam, lParam);
        return 0;
    case HookMessage::Notify:
        switch (lParam) {
        case HookMessage::TypeChange:
            return sink->TypeChange(hDlg);
        case HookMessage::FileOK:
            // 1 keeps the dialog open.
            return sink->ConfirmOK() ? 0 : 1;
        case HookMessage::FolderChange:
            return sink->FolderChange(hDlg);
        case HookMessage::SelectionChange:
            return sink->FileChange(hDlg);
        default:
            return 0;
        }
    default:
        return 0;
    }
}

} // namespace Scoutel
