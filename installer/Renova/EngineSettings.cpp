/*
 * Reads and writes the engine's time-outs through a RegAccess aimed at the current user's hive,
 * and maps the three enumTimeoutSetting values to value names while ignoring any other index.
 * ReadTimeout reads under "Software\Korvessa\Kestrup\Settings" with "0" as the fallback and turns
 * the text into a whole number, or into an empty text when it is no number. ReadTimeoutValue turns
 * that text into an int. ReadTransferTimeouts builds on both: it reads the two upload time-outs,
 * takes a default for each that reads 0, and stores that default back.
 */
#include "Renova/EngineSettings.h"

#include "Renova/RegAccess.h"
#include "automation/IgnoreError.h"
#include "automation/Runtime.h"

namespace Renova {

namespace {

// Gives null for any index outside the enum, so the read and write functions below can skip an
// unknown setting without touching the registry.
const char* valueName(int32_t index) {
    switch (index) {
    case TS_TimeOut:
        return "TimeOut";
    case TS_FileTransferTimeOut:
        return "FileTransferTimeOut";
    case TS_FileTransferRestoreTimeOut:
        return "FileTransferRestoreTimeOut";
    default:
        return nullptr;
    }
}

Automation::Ref<RegAccess> engineKey() {
    auto registry = Automation::New<RegAccess>();
    registry->setAppName("Kestrup");
    registry->setCompany("Korvessa");
    registry->setTopLevelKey(Platform::Registry::HKEY_CURRENT_USER);
    return registry;
}

} // namespace

std::string ReadTimeout(int32_t index) {
    const char* name = valueName(index);
    if (!name)
        return {};
    // An absent value reads as "0", so it takes the same path as a stored 0.
    std::string text = engineKey()->GetSetting("Software\\Korvessa\\Kestrup\\Settings", name, "0");
    try {
        // The text goes through a double so that a stored "30000" or "12.0" comes back as "30000"
        // or "12". A text that does not convert raises an Automation::Error, which gives the empty
        // result.
        return std::to_string(Automation::toLong(Automation::textToDouble(text)));
    } catch (const Automation::Error&) {
        return {};
    }
}

int32_t ReadTimeoutValue(int32_t index) {
    std::string text = ReadTimeout(index);
    // The text was built by std::to_string from a long, so stoi only sees a plain decimal. Empty,
    // from an unknown index or an unreadable value, gives 0.
    return text.empty() ? 0 : std::stoi(text);
}

void WriteTimeout(int32_t index, int32_t value) {
    if (const char* name = valueName(index))
        engineKey()->SaveSetting("Settings", name, std::to_string(value));
}

TransferTimeouts ReadTransferTimeouts(const std::function<int32_t()>& transferDefault,
                                      const std::function<int32_t()>& restoreDefault) {
    TransferTimeouts timeouts;
    Automation::ignoreError([&] { timeouts.transfer = ReadTimeoutValue(TS_FileTransferTimeOut); });
    Automation::ignoreError([&] { timeouts.restore = ReadTimeoutValue(TS_FileTransferRestoreTimeOut); });
    // An absent value and a stored 0 both read 0 here and take the default. Writing the default
    // back means a later run reads it from the registry. If the default call fails, 0 is what gets
    // written and returned.
    if (timeouts.transfer == 0) {
        Automation::ignoreError([&] { timeouts.transfer = transferDefault(); });
        Automation::ignoreError([&] { WriteTimeout(TS_FileTransferTimeOut, timeouts.transfer); });
    }
    if (timeouts.restore == 0) {
        Automation::ignoreError([&] { timeouts.restore = restoreDefault(); });
        Automation::ignoreError([&] { WriteTimeout(TS_FileTransferRestoreTimeOut, timeouts.restore); });
    }
    return timeouts;
}

} // namespace Renova
