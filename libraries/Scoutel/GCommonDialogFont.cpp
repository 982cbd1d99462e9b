// The font dialog.
#include "Scoutel/GCommonDialog.h"

#include <QFontDialog>

#include "Scoutel/CommonDialogEnums.h"
#include "Scoutel/GCommonDialogParts.h"

namespace Scoutel {

using namespace GCommonDialogParts;

bool GCommonDialog::VBChooseFont(QFont& CurFont, int32_t PrinterDC, int32_t Owner, int32_t& Color,
                                 int32_t MinSize, int32_t MaxSize, int32_t& Flags, bool Hook,
                                 const Automation::Ref<Automation::Object>& EventSink) {
    (void)PrinterDC; // no device contexts here: screen and printer fonts are the same fonts
    apiReturn_ = 0;
    extendedError_ = 0;
    // A positive MinSize or MaxSize turns limits on; zero or less means no bound on that side.
    const bool limit = MinSize > 0 || MaxSize > 0;
    int32_t dialogFlags = (Flags & CF_PRINTERFONTS) != 0 ? CF_PRINTERFONTS : CF_SCREENFONTS;
    // The screen-or-printer choice and the hook bit are set by this code alone; the caller's other
    // bits pass through.
    dialogFlags |= Flags & ~(CF_ENABLEHOOK | CF_ENABLETEMPLATE | CF_APPLY | CF_BOTH);
    dialogFlags |= CF_INITTOLOGFONTSTRUCT;
    if (Color != 0)
        dialogFlags |= CF_EFFECTS;
    if (limit)
        dialogFlags |= CF_LIMITSIZE;
    if (Hook)
        dialogFlags |= CF_ENABLEHOOK;
    QWidget* parent = nullptr;
    if (!findOwner(Owner, parent))
        extendedError_ = CDERR_DIALOGFAILURE;
    else if (limit && MaxSize > 0 && MinSize > MaxSize)
        extendedError_ = CFERR_MAXLESSTHANMIN;
    if (extendedError_ != 0)
        return failed(extendedError_);
    QFontDialog dialog(CurFont, parent);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if ((Flags & CF_FIXEDPITCHONLY) != 0)
        dialog.setOption(QFontDialog::MonospacedFonts);
    if ((Flags & (CF_SCALABLEONLY | CF_TTONLY)) != 0)
        dialog.setOption(QFontDialog::ScalableFonts);
    HookScope scope(*this, Hook, EventSink);
    const bool accepted = runHooked(dialog, Hook);
    // Cancel leaves CurFont and Flags untouched; Color is never written.
    if (!accepted)
        return false;
    apiReturn_ = 1;
    QFont chosen = dialog.currentFont();
    // Qt's dialog offers every size; the limits hold on the way back.
    if (limit && chosen.pointSizeF() > 0) {
        double size = chosen.pointSizeF();
        if (MinSize > 0 && size < MinSize)
            size = MinSize;
        if (MaxSize > 0 && size > MaxSize)
            size = MaxSize;
        chosen.setPointSizeF(size);
    }
    CurFont = chosen;
    Flags = dialogFlags;
    return true;
}

} // namespace Scoutel
