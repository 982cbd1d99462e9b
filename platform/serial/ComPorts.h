#pragma once
// The COM ports as the program meets them: COMn is KESTRUP_COM_DIR/COMn when
// the tests' folder is given, else what the COM port map says. Probing opens
// a port and closes it again at once.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "serial/ComPortMap.h"

namespace Platform::Serial {

// What stands for COMn; nothing when no device is COMn.
std::optional<ComPortEntry> comPort(int32_t portNumber);
// The adapters that are here without a COM number, as every number is held
// by a device that is here; none when the tests' folder is given.
std::vector<ComPortEntry> unnumberedAdapters();
// The device that stands for COMn; empty when there is none.
std::string comPortDevice(int32_t portNumber);
// 0 when COMn opens now, else the errno of the failure (ENOENT when no
// device is COMn, EBUSY when someone holds it).
int comPortOpenError(int32_t portNumber);
// True when COMn exists and nobody holds it; it is closed again at once.
bool comPortAvailable(int32_t portNumber);
// The modem status of COMn (ModemStatus_* bits of SerialDevice.h), read by
// opening it afresh; 0 when it cannot be opened or has no modem lines.
uint32_t comPortModemStatus(int32_t portNumber);

// What a user who may not open the device is to do about it: join the
// device's group and log in again.
std::string accessAdvice(const std::string& device);

} // namespace Platform::Serial
