// The page setup dialog.
#include "Scoutel/GCommonDialog.h"

#include <cmath>

#include <QPageSetupDialog>
#include <QPrinter>

#include "Scoutel/CommonDialogEnums.h"
#include "Scoutel/GCommonDialogParts.h"

namespace Scoutel {

using namespace GCommonDialogParts;

bool GCommonDialog::VBPageSetupDlg2(int32_t Owner, bool DisableMargins, bool DisableOrientation,
                                    bool DisablePaper, bool DisablePrinter, double& LeftMargin,
                                    double MinLeftMargin, double& RightMargin, double MinRightMargin,
                                    double& TopMargin, double MinTopMargin, double& BottomMargin,
                                    double MinBottomMargin, int32_t& PaperSize, int32_t& Orientation,
                                    int32_t& PrintQuality, int32_t Units,
                                    const Automation::Ref<Automation::Object>& Printer, int32_t Flags,
                                    bool Hook, const Automation::Ref<Automation::Object>& EventSink) {
    // Qt's page setup dialog cannot lock its parts; the minimum margins are the printer's own.
    (void)DisableMargins;
    (void)DisableOrientation;
    (void)DisablePaper;
    (void)DisablePrinter;
    (void)MinLeftMargin;
    (void)MinRightMargin;
    (void)MinTopMargin;
    (void)MinBottomMargin;
    (void)Flags;
    apiReturn_ = 0;
    extendedError_ = 0;
    QWidget* parent = nullptr;
    // An unknown owner fails before any printer is made.
    if (!findOwner(Owner, parent))
        return failed(CDERR_DIALOGFAILURE);
    // The record held hundredths of a millimetre or thousandths of an inch.
    const double factor = Units != 0 ? 100.0 : 1000.0;
    const QPageLayout::Unit unit = Units != 0 ? QPageLayout::Millimeter : QPageLayout::Inch;
    // Rounds to the record's step: 25.4567 mm becomes round(2545.67) / 100 = 25.46, and 1.23456 in
    // becomes 1.235.
    auto quantize = [factor](double value) { return std::round(value * factor) / factor; };
    QPrinter printer;
    // A paper number with no Qt size keeps the printer's own default page.
    QPageSize size = pageSizeOf(PaperSize);
    if (size.isValid())
        printer.setPageSize(size);
    // Any orientation other than eoLandscape is set as portrait.
    printer.setPageOrientation(Orientation == eoLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // Margins are rounded before they reach the printer, so the dialog starts from values the
    // record can hold.
    printer.setPageMargins(
        QMarginsF(quantize(LeftMargin), quantize(TopMargin), quantize(RightMargin), quantize(BottomMargin)),
        unit);
    QPageSetupDialog dialog(&printer, parent);
    HookScope scope(*this, Hook, EventSink);
    const bool accepted = runHooked(dialog, Hook);
    // Cancel returns false with every in-out argument untouched and apiReturn_ at 0.
    if (!accepted)
        return false;
    apiReturn_ = 1;
    // Read in the same unit they were set in, then rounded again, so the caller gets at most two
    // decimals in millimetres or three in inches.
    const QMarginsF margins = printer.pageLayout().margins(unit);
    LeftMargin = quantize(margins.left());
    TopMargin = quantize(margins.top());
    RightMargin = quantize(margins.right());
    BottomMargin = quantize(margins.bottom());
    // A size with no paper number comes back as epsUser.
    PaperSize = paperSizeOf(printer.pageLayout().pageSize());
    Orientation = orientationOf(printer);
    PrintQuality = qualityOf(printer);
    // The printer's copy count is handed on as it stands, since page setup never offers copies.
    applyToPrinter(Printer, printer.copyCount(), Orientation, PaperSize, PrintQuality);
    return true;
}

bool GCommonDialog::VBPageSetupDlg(int32_t Owner, bool DisableMargins, bool DisableOrientation,
                                   bool DisablePaper, bool DisablePrinter, double& LeftMargin,
                                   double MinLeftMargin, double& RightMargin, double MinRightMargin,
                                   double& TopMargin, double MinTopMargin, double& BottomMargin,
                                   double MinBottomMargin, int32_t& PaperSize, int32_t& Orientation,
                                   int32_t& PrintQuality, int32_t Units,
                                   const Automation::Ref<Automation::Object>& Printer, int32_t Flags,
                                   bool Hook, const Automation::Ref<Automation::Object>& EventSink) {
    // Forwards every argument unchanged, so both names behave the same.
    return VBPageSetupDlg2(Owner, DisableMargins, DisableOrientation, DisablePaper, DisablePrinter,
                           LeftMargin, MinLeftMargin, RightMargin, MinRightMargin, TopMargin, MinTopMargin,
                           BottomMargin, MinBottomMargin, PaperSize, Orientation, PrintQuality, Units,
                           Printer, Flags, Hook, EventSink);
}

} // namespace Scoutel
