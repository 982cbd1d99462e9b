// Whether a printer may take the job: its language version, and the
// package's requirements, each mismatch put to the user.
#include <cmath>

#include "Brindle/ConfigurationEnums.h"
#include "Renova/PrinterUpdater.h"
#include "Scrivel/Enums.h"
#include "automation/Runtime.h"

namespace Renova {

namespace {

// The number raised when the user declines a mismatch; step() logs it with the "CheckRequirements
// error: " prefix and raises it again.
constexpr int32_t RequirementCancelled = 9999;

} // namespace

// Takes the first digit and tries it with the character after it as a number. "V10.01" finds the
// "1" at index 1, and "10" parses, giving 10.
int32_t PrinterUpdater::MajorVersion(std::string_view text) {
    size_t at = text.find_first_of("0123456789");
    if (at == std::string_view::npos)
        return 0;
    std::string_view two = text.substr(at, 2);
    // A digit at the very end of the text has no second character, so its value alone is used.
    if (two.size() == 2) {
        if (std::optional<double> number = Automation::parseNumber(two))
            return static_cast<int32_t>(std::floor(*number));
    }
    // Reached when the two characters do not parse, as with "7." in "7.00", giving 7.
    return text[at] - '0';
}

// Matches the whole lowered name exactly, so a name with anything added, such as "Ravo 4", gives
// 0. CheckRequirements does not ask about a 0.
int32_t PrinterUpdater::ModelBit(std::string_view modelName) {
    static const std::pair<const char*, int32_t> models[] = {
        {"ravo", Scrivel::PM_Ravo},    {"sileq", Scrivel::PM_Sileq},   {"dunmar", Scrivel::PM_Dunmar},
        {"kelbo", Scrivel::PM_Kelbo},  {"trell", Scrivel::PM_Trell},   {"ganwy", Scrivel::PM_Ganwy},
        {"hosk", Scrivel::PM_Hosk},    {"vindle", Scrivel::PM_Vindle}, {"quorl", Scrivel::PM_Quorl},
        {"zephan", Scrivel::PM_Zephan}};
    const std::string name = Automation::lowerCase(modelName);
    for (const auto& [model, bit] : models)
        if (name == model)
            return bit;
    return 0;
}

// Fails only when the printer's major number is lower, or when the majors are equal and its full
// version text sorts below the wanted one as a string: "10.02" passes against "10.01", while
// "9.10" fails against "10.00". A failure returns false and is not raised.
bool PrinterUpdater::CheckRubricVersion(const std::string& required, bool asStep) {
    return step("CheckRubricVersion", "CheckRubricVersion error: ", [&] {
        if (asStep) {
            setAction(AI_VersionCheck);
            report(0);
        }
        const std::string version = printer_->RubricVersion();
        std::string wanted = required;
        // Each case-insensitive "Rubric " (7 characters) is cut out. inStr is 1-based, hence at -
        // 1, and the search resumes where the cut text was.
        for (int32_t at = Automation::inStr(1, wanted, "Rubric ", Automation::CompareMethod::Text); at > 0;
             at = Automation::inStr(at, wanted, "Rubric ", Automation::CompareMethod::Text))
            wanted.erase(static_cast<size_t>(at - 1), 7);
        wanted = Automation::trim(wanted);

        const int32_t have = MajorVersion(version);
        const int32_t need = MajorVersion(wanted);
        const bool passed = have > need || (have == need && version >= wanted);
        if (!passed) {
            log("Firmware version check");
            // The row stays at 0 percent; the caller decides what a failed check means.
            return false;
        }
        log("Firmware version check succeeded");
        if (asStep)
            report(100);
        return true;
    });
}

// Every mismatch is put to the user through ReqNotMatch. Going on leaves the check running, and
// cancelling raises RequirementCancelled. Any abort is checked before each question.
void PrinterUpdater::CheckRequirements() {
    step("CheckRequirements", "CheckRequirements error: ", [&] {
        log("Check Requirements");
        setAction(AI_ReqCheck);
        report(0);
        auto ask = [&](const std::string& message) {
            CancelPointBeforeAsking();
            bool cancel = false;
            requestClient_->ReqNotMatch(message, cancel);
            if (cancel)
                Automation::raise(RequirementCancelled, "PrinterUpdater.CheckRequirements",
                                  "Requirement check cancelled by user");
        };

        const int32_t models = package_->Printermodels();
        // A model list of 0 means the package allows any model.
        if (models > 0) {
            const int32_t bit = ModelBit(printer_->GetModel());
            if (bit != 0 && (models & bit) == 0)
                ask("Printer Model wrong.");
        }

        const int32_t interfaces = package_->Interfaces();
        int32_t hardware = 0;
        // The hardware is read only when an interface or head check needs it, and stays 0
        // otherwise.
        if (interfaces != 0 || package_->TPHResolution() > 0)
            hardware = printer_->GetHardwareConfiguration();
        using namespace Brindle;
        if ((interfaces & Scrivel::Dual_RS232) && !(hardware & HardwareOption_DuelRS232))
            ask("Dual RS-232 is not installed.");
        if ((interfaces & Scrivel::Hublet) &&
            !(hardware & (HardwareOption_HubletK1 | HardwareOption_HubletK1x)))
            ask("Hublet is not installed.");
        if ((interfaces & Scrivel::Industrial) && !(hardware & HardwareOption_IndustrialIF))
            ask("Industrial Interface Card is not installed.");
        if ((interfaces & Scrivel::Parallel) && !(hardware & HardwareOption_Centronics))
            ask("Parallel Interface Card is not installed.");
        if ((interfaces & Scrivel::MSDOS_CARD) && !printer_->IsDeviceMounted("card1:"))
            ask("MS-DOS card not mounted.");

        const int32_t head = package_->TPHResolution();
        if (head > 0) {
            bool found = false;
            // The combined value is met by either head. found stops the later head checks once a
            // head has matched.
            if (head == Scrivel::TPH_203dpi_AND_305dpi) {
                if (hardware & (HardwareOption_200DPI | HardwareOption_300DPI))
                    found = true;
                else
                    ask("200/300 dpi Thermal Printhead is not installed.");
            }
            if ((head & Scrivel::TPH_203dpi) && !found) {
                if (hardware & HardwareOption_200DPI)
                    found = true;
                else
                    ask("203 dpi Thermal Printhead is not installed.");
            }
            if ((head & Scrivel::TPH_305dpi) && !found && !(hardware & HardwareOption_300DPI))
                ask("300 dpi Thermal Printhead is not installed.");
        }

        const int32_t ram = package_->MinMemSizeDram();
        // The package's minimum is multiplied by 1024 before comparing, so 32 is checked against
        // 32768 from GetMemoryConfiguration.
        if (ram > 0 && printer_->GetMemoryConfiguration(Brindle::MemoryType_ram) < ram * 1024)
            ask(std::to_string(ram) + " Mb RAM is required.");
        const int32_t flash = package_->MinMemSizeFlash();
        if (flash > 0 && printer_->GetMemoryConfiguration(Brindle::MemoryType_flash) < flash * 1024)
            ask(std::to_string(flash) + " Mb Flash memory (permanent storage) is required.");
        // Reached only when every check passed or the user went on past it.
        report(100);
    });
}

} // namespace Renova
