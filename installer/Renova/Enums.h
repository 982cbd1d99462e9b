#pragma once
// The kinds of installation job and the steps that a job announces and reports.
#include <cstdint>
#include <string_view>

namespace Renova {

enum enumInstalltionType : int32_t { IT_Firmware = 1, IT_Package = 2 };

enum enumActionID : int32_t {
    AI_Loading_Rbi = 1,
    AI_Loading_Uff = 2,
    AI_Connecting = 3,
    AI_VersionCheck = 4,
    AI_ReqCheck = 5,
    AI_SettingUser = 6,
    AI_Formatting = 7,
    AI_CreatingDirectories = 8,
    AI_CopyingFiles = 9,
    AI_UpdatingFirmware = 10,
    AI_Rebooting = 11,
    AI_Loading_Firmware_File = 12,
    AI_Finished = 99
};

// Whether the running step (of action `action`) runs to its end once begun:
// an abort that comes during it stops the run after the job, which ends with
// the printer updated. The flash is such a step from the storing of the
// kernel on, which the loader holds against the run's stop; before it the
// printer keeps its firmware, and an abort stops the flash.
bool FinishesOnceBegun(int32_t action);

} // namespace Renova
