// The print dialog, and the printer settings it shares with page setup.
#include "Scoutel/GCommonDialog.h"

#include <utility>

#include <QPrintDialog>
#include <QPrinter>

#include "Scoutel/CommonDialogEnums.h"
#include "Scoutel/GCommonDialogParts.h"
#include "automation/Error.h"
#include "automation/InterfaceTable.h"

namespace Scoutel {

namespace GCommonDialogParts {

// Small variants share the full size, so epsLetterSmall gives Letter and epsA4Small gives A4; any
// number not listed gives an invalid size.
QPageSize pageSizeOf(int32_t paperSize) {
    switch (paperSize) {
    case epsLetter:
    case epsLetterSmall:
        return QPageSize(QPageSize::Letter);
    case epsTabloid:
        return QPageSize(QPageSize::Tabloid);
    case epsLedger:
        return QPageSize(QPageSize::Ledger);
    case epsLegal:
        return QPageSize(QPageSize::Legal);
    case epsStatement:
        return QPageSize(QPageSize::Statement);
    case epsExecutive:
        return QPageSize(QPageSize::Executive);
    case epsA3:
        return QPageSize(QPageSize::A3);
    case epsA4:
    case epsA4Small:
        return QPageSize(QPageSize::A4);
    case epsA5:
        return QPageSize(QPageSize::A5);
    case epsB4:
        return QPageSize(QPageSize::B4);
    case epsB5:
        return QPageSize(QPageSize::B5);
    case epsFolio:
        return QPageSize(QPageSize::Folio);
    case epsQuarto:
        return QPageSize(QPageSize::Quarto);
    case epsNote:
        return QPageSize(QPageSize::Note);
    case epsEnv9:
        return QPageSize(QPageSize::Envelope9);
    case epsEnv10:
        return QPageSize(QPageSize::Comm10E);
    case epsEnv11:
        return QPageSize(QPageSize::Envelope11);
    case epsEnv12:
        return QPageSize(QPageSize::Envelope12);
    case epsEnv14:
        return QPageSize(QPageSize::Envelope14);
    case epsEnvDL:
        return QPageSize(QPageSize::DLE);
    case epsEnvC5:
        return QPageSize(QPageSize::C5E);
    case epsEnvC3:
        return QPageSize(QPageSize::EnvelopeC3);
    case epsEnvC4:
        return QPageSize(QPageSize::EnvelopeC4);
    case epsEnvC6:
        return QPageSize(QPageSize::EnvelopeC6);
    case epsEnvC65:
        return QPageSize(QPageSize::EnvelopeC65);
    case epsEnvB4:
        return QPageSize(QPageSize::EnvelopeB4);
    case epsEnvB5:
        return QPageSize(QPageSize::EnvelopeB5);
    case epsEnvB6:
        return QPageSize(QPageSize::EnvelopeB6);
    case epsEnvItaly:
        return QPageSize(QPageSize::EnvelopeItalian);
    case epsEnvMonarch:
        return QPageSize(QPageSize::EnvelopeMonarch);
    case epsEnvPersonal:
        return QPageSize(QPageSize::EnvelopePersonal);
    case epsFanfoldUS:
        return QPageSize(QPageSize::FanFoldUS);
    case epsFanfoldStdGerman:
        return QPageSize(QPageSize::FanFoldGerman);
    case epsFanfoldLglGerman:
        return QPageSize(QPageSize::FanFoldGermanLegal);
    default:
        return {};
    }
}

// The paper number of a page size; epsUser for one that has none.
int32_t paperSizeOf(const QPageSize& size) {
    // Tries every number in the range, numbers with no case included, since those give an invalid
    // size and are skipped; the first match wins, so a size two numbers share comes back as the
    // lower one, and a custom or unlisted size gives epsUser.
    for (int32_t paper = epsLetter; paper <= epsFanfoldLglGerman; ++paper) {
        QPageSize candidate = pageSizeOf(paper);
        if (candidate.isValid() && candidate.id() == size.id())
            return paper;
    }
    return epsUser;
}

int32_t orientationOf(const QPrinter& printer) {
    // Only landscape gives eoLandscape; every other layout gives eoPortrait.
    return printer.pageLayout().orientation() == QPageLayout::Landscape ? eoLandscape : eoPortrait;
}

void applyToPrinter(const Automation::Ref<Automation::Object>& printer, int32_t copies, int32_t orientation,
                    int32_t paperSize, int32_t quality) {
    // A null reference means there is no printer object, and nothing is set.
    if (!printer)
        return;
    const std::pair<const char*, int32_t> settings[] = {{"Copies", copies},
                                                        {"Orientation", orientation},
                                                        {"PaperSize", paperSize},
                                                        {"PrintQuality", quality}};
    // Each property is set on its own and an automation error from one is swallowed, so a printer
    // object lacking PrintQuality still receives Copies, Orientation and PaperSize.
    for (const auto& [name, value] : settings) {
        try {
            Automation::putProperty(*printer, name, Automation::Variant(value));
        } catch (const Automation::Error&) {
        }
    }
}

int32_t qualityOf(const QPrinter& printer) {
    // 600 dpi or more counts as high quality; 300 dpi gives epqMedium.
    return printer.resolution() >= 600 ? epqHigh : epqMedium;
}

} // namespace GCommonDialogParts

using namespace GCommonDialogParts;

bool GCommonDialog::VBPrintDlg(int32_t& hdc, int32_t& PrintRange, bool DisablePageNumbers, int32_t& FromPage,
                               int32_t& ToPage, bool DisableSelection, int32_t& Copies, bool ShowPrintToFile,
                               bool DisablePrintToFile, bool& PrintToFile, bool& Collate, bool PreventWarning,
                               int32_t Owner, const Automation::Ref<Automation::Object>& Printer,
                               int32_t& Flags, bool Hook,
                               const Automation::Ref<Automation::Object>& EventSink) {
    apiReturn_ = 0;
    extendedError_ = 0;
    // Starts from the caller's Flags and always adds PD_USEDEVMODECOPIES and PD_RETURNDC;
    // PD_HIDEPRINTTOFILE is set when ShowPrintToFile is false.
    int32_t dialogFlags = Flags | (DisablePageNumbers ? PD_NOPAGENUMS : 0) |
                          (DisableSelection ? PD_NOSELECTION : 0) | (PrintToFile ? PD_PRINTTOFILE : 0) |
                          (Collate ? PD_COLLATE : 0) | (PreventWarning ? PD_NOWARNING : 0) |
                          (DisablePrintToFile ? PD_DISABLEPRINTTOFILE : 0) |
                          (ShowPrintToFile ? 0 : PD_HIDEPRINTTOFILE) | PD_USEDEVMODECOPIES | PD_RETURNDC;
    if (PrintRange == eprPageNumbers)
        dialogFlags |= PD_PAGENUMS;
    else if (PrintRange == eprSelection)
        dialogFlags |= PD_SELECTION;
    // The caller's hook and template bits are dropped, so the hook bit below follows only the Hook
    // argument: the setup hook when PD_PRINTSETUP is set, otherwise the print hook.
    dialogFlags &= ~(PD_ENABLEPRINTHOOK | PD_ENABLEPRINTTEMPLATE | PD_ENABLESETUPHOOK | 0x8000);
    if (Hook)
        dialogFlags |= (dialogFlags & PD_PRINTSETUP) != 0 ? PD_ENABLESETUPHOOK : PD_ENABLEPRINTHOOK;
    QWidget* parent = nullptr;
    if (!findOwner(Owner, parent))
        return failed(CDERR_DIALOGFAILURE);
    QPrinter printer;
    // A copy count of zero or less starts at 1.
    printer.setCopyCount(Copies > 0 ? Copies : 1);
    printer.setCollateCopies(Collate);
    QPrintDialog dialog(&printer, parent);
    dialog.setMinMax(1, 65535);
    // A From/To pair outside 1 to 65535 or reversed is not passed and the dialog keeps its own
    // range, so From 5 with To 2 is ignored.
    if (FromPage >= 1 && FromPage <= ToPage && ToPage <= 65535)
        dialog.setFromTo(FromPage, ToPage);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, !DisableSelection);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, !DisablePageNumbers);
    // The print-to-file option appears only when it is shown and not disabled.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, ShowPrintToFile && !DisablePrintToFile);
    // Collate is always offered, whatever the flags say.
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    dialog.setPrintRange(PrintRange == eprPageNumbers ? QAbstractPrintDialog::PageRange
                         : PrintRange == eprSelection ? QAbstractPrintDialog::Selection
                                                      : QAbstractPrintDialog::AllPages);
    HookScope scope(*this, Hook, EventSink);
    const bool accepted = runHooked(dialog, Hook);
    // Cancel returns false with every in-out argument as it came in.
    if (!accepted)
        return false;
    apiReturn_ = 1;
    // No device context exists here: the printer settings travel instead.
    hdc = 0;
    // Any range other than page numbers or selection, such as the current page, reports eprAll.
    switch (dialog.printRange()) {
    case QAbstractPrintDialog::PageRange:
        PrintRange = eprPageNumbers;
        break;
    case QAbstractPrintDialog::Selection:
        PrintRange = eprSelection;
        break;
    default:
        PrintRange = eprAll;
        break;
    }
    FromPage = dialog.fromPage();
    ToPage = dialog.toPage();
    // Read from whether the printer got an output file name, not from the flag passed in.
    PrintToFile = !printer.outputFileName().isEmpty();
    Copies = printer.copyCount();
    Collate = printer.collateCopies();
    // Flags reports the flags built on entry; the user's choices travel in the separate outputs.
    Flags = dialogFlags;
    // The caller's printer object receives the chosen copies, orientation, paper number and
    // quality; a null one is skipped inside applyToPrinter.
    applyToPrinter(Printer, Copies, orientationOf(printer), paperSizeOf(printer.pageLayout().pageSize()),
                   qualityOf(printer));
    return true;
}

} // namespace Scoutel
