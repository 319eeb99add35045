// What the tool knows about the crate system: the crate-server connection, the crates listed,
// the LTR11 slots and synchronisation unit of the crate in use. Window thread only.
#pragma once

#include <cstdint>

#include "ltr021api.h"
#include "ltrapi.h"

inline constexpr std::uint16_t Ltr11ModuleId = LTR_MID_LTR11; // 0x0B0B
inline constexpr std::uint16_t SyncModuleId = LTR_MID_LTR021; // 0x1515
// The shapes of the tables the library calls fill: a module list shorter than the library's
// would be written past its end.
inline constexpr int CrateTableSize = LTR_CRATES_MAX;
inline constexpr int SerialSize = LTR_CRATE_SERIAL_SIZE;
inline constexpr int SlotCount = LTR_MODULES_PER_CRATE;

extern LtrConnection CrateConnection;
extern char CrateSerials[CrateTableSize][SerialSize];
extern std::int32_t CrateCount;
extern std::int32_t SelectedCrate;
extern std::int32_t Ltr11Slots[SlotCount];
extern std::int32_t Ltr11SlotCount;
extern bool SyncUnitPresent;
extern Ltr021Record SyncUnitRecord;
