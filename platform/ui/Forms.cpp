/*
 * Folder choice and modal showing each go to the hook in formHooks() when one is set, else to Qt;
 * keepWrappedTextWhole sizes a form from its layout.
 */
#include "ui/Forms.h"

#include <algorithm>

#include <QDialog>
#include <QFileDialog>
#include <QLayout>

#include "ui/Text.h"

namespace Platform::Ui {

std::string ChooseFolder(const FolderRequest& request) {
    // A copy, so that a robot may replace the hooks while it answers.
    auto hook = formHooks().chooseFolder;
    if (hook)
        return hook(request);
    return fromQString(QFileDialog::getExistingDirectory(
        request.owner, toQString(request.title), toQString(request.startFolder), QFileDialog::ShowDirsOnly));
}

void keepWrappedTextWhole(QWidget& form, int minimumWidth) {
    QLayout* layout = form.layout();
    if (!layout)
        return;
    // Activating first brings the layout's size figures up to date; with minimumWidth 300 and a
    // layout minimum of 250, the width is 300.
    layout->activate();
    const int width = std::max(minimumWidth, layout->totalMinimumSize().width());
    form.setMinimumSize(width,
                        std::max(layout->totalHeightForWidth(width), layout->totalMinimumSize().height()));
}

int ShowModal(QDialog& form) {
    auto hook = formHooks().showModal;
    if (hook)
        return hook(form);
    return form.exec();
}

} // namespace Platform::Ui
