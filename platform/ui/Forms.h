#pragma once
// The widgets' side of the forms seam: the real folder chooser and modal loop
// behind the hooks of ui/FormHooks.h.
#include <string>

#include "ui/FormHooks.h"

class QDialog;
class QWidget;

namespace Platform::Ui {

std::string ChooseFolder(const FolderRequest& request);

// A form whose layout holds wrapped text cannot be made narrower than the
// width given, nor lower than that text needs at that width (Qt gives such
// a window no minimum at all, and the text is cut).
void keepWrappedTextWhole(QWidget& form, int minimumWidth);
int ShowModal(QDialog& form);

} // namespace Platform::Ui
