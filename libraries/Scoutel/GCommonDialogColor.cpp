// The colour dialog, its custom colours and the system colours.
#include "Scoutel/GCommonDialog.h"

#include <iterator>

#include <QApplication>
#include <QColorDialog>
#include <QPalette>

#include "Scoutel/CommonDialogEnums.h"
#include "Scoutel/GCommonDialogParts.h"

namespace Scoutel {

using namespace GCommonDialogParts;

namespace {

// Unpacks a value whose low byte is red, the next green and the next blue; the top byte is masked
// away, so 0x00804020 gives red 32, green 64, blue 128, and -1 gives white.
QColor fromColorValue(int32_t value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The inverse packing, with nothing above blue, so every result lies between 0 and 0xFFFFFF and is
// never -1.
int32_t toColorValue(const QColor& color) {
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

} // namespace

// Returns the active-group colour of the application palette for the role at index, packed as
// toColorValue packs it; the palette is read on each call, so a theme change shows in later
// results.
int32_t SystemColor(int32_t index) {
    // The application palette's nearest roles for the platform's colour indexes.
    static constexpr QPalette::ColorRole kRoles[] = {QPalette::Mid,
                                                     QPalette::Dark,
                                                     QPalette::Highlight,
                                                     QPalette::Mid,
                                                     QPalette::Window,
                                                     QPalette::Base,
                                                     QPalette::Shadow,
                                                     QPalette::WindowText,
                                                     QPalette::Text,
                                                     QPalette::HighlightedText,
                                                     QPalette::Mid,
                                                     QPalette::Midlight,
                                                     QPalette::Dark,
                                                     QPalette::Highlight,
                                                     QPalette::HighlightedText,
                                                     QPalette::Button,
                                                     QPalette::Shadow,
                                                     QPalette::PlaceholderText,
                                                     QPalette::ButtonText,
                                                     QPalette::WindowText,
                                                     QPalette::Light,
                                                     QPalette::Shadow,
                                                     QPalette::Midlight,
                                                     QPalette::ToolTipText,
                                                     QPalette::ToolTipBase,
                                                     QPalette::Window,
                                                     QPalette::Link,
                                                     QPalette::Highlight,
                                                     QPalette::Mid,
                                                     QPalette::Highlight,
                                                     QPalette::Window};
    // The table holds 31 roles, so indexes 0 to 30 are valid; a negative or larger index gives -1,
    // which no packed palette colour can equal.
    if (index < 0 || index >= static_cast<int32_t>(std::size(kRoles)))
        return -1;
    return toColorValue(QApplication::palette().color(QPalette::Active, kRoles[index]));
}

// Seeds the 16 custom colours once, from system colours 0 to 15; every reader and writer here
// calls this first, so a value stored by setCustomColor is never overwritten by a later seeding.
void GCommonDialog::fillCustomColors() {
    if (customColorsFilled_)
        return;
    for (int32_t i = 0; i < 16; ++i)
        customColors_[static_cast<size_t>(i)] = SystemColor(i);
    customColorsFilled_ = true;
}

int32_t GCommonDialog::CustomColor(int32_t i) {
    fillCustomColors();
    // A slot outside 0 to 15 reads as -1.
    return i >= 0 && i < 16 ? customColors_[static_cast<size_t>(i)] : -1;
}

void GCommonDialog::setCustomColor(int32_t i, int32_t value) {
    fillCustomColors();
    // A slot outside 0 to 15 is ignored, though the seeding still happens.
    if (i >= 0 && i < 16)
        customColors_[static_cast<size_t>(i)] = value;
}

bool GCommonDialog::VBChooseColor(int32_t& Color, bool AnyColor, bool FullOpen, bool DisableFullOpen,
                                  int32_t Owner, int32_t Flags, bool Hook,
                                  const Automation::Ref<Automation::Object>& EventSink) {
    // Qt's colour dialog is always fully open and offers any colour.
    (void)AnyColor;
    (void)FullOpen;
    (void)DisableFullOpen;
    (void)Flags;
    // Both are reset first, so a value left from an earlier dialog never shows through a cancel.
    apiReturn_ = 0;
    extendedError_ = 0;
    fillCustomColors();
    QWidget* parent = nullptr;
    // An owner id that names no window fails before any dialog exists, with Color set to -1.
    if (!findOwner(Owner, parent)) {
        Color = -1;
        return failed(CDERR_DIALOGFAILURE);
    }
    QColorDialog dialog(parent);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    // QColorDialog keeps its custom colours for the whole process, so this object's 16 slots are
    // pushed in before each run.
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(i, fromColorValue(customColors_[static_cast<size_t>(i)]));
    // A negative Color leaves the dialog at its own starting colour.
    if (Color >= 0)
        dialog.setCurrentColor(fromColorValue(Color));
    HookScope scope(*this, Hook, EventSink);
    const bool accepted = runHooked(dialog, Hook);
    // Read back whether or not the user pressed OK, so custom colours edited in a cancelled dialog
    // are still kept.
    for (int i = 0; i < 16; ++i)
        customColors_[static_cast<size_t>(i)] = toColorValue(QColorDialog::customColor(i));
    // Cancel sets Color to -1 and returns false with extendedError_ still 0, which tells a cancel
    // apart from a failure.
    if (!accepted) {
        Color = -1;
        return false;
    }
    apiReturn_ = 1;
    Color = toColorValue(dialog.currentColor());
    return true;
}

} // namespace Scoutel
