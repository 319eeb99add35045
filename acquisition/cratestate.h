// What the tool knows about the crate system: the crate-server connection, the crates listed,
// the LTR11 slots and synchronisation unit of the crate in use. Window thread only.
#pragma once

#include <cstdint>

#include "crateinterface.h"

inline constexpr std::uint16_t Ltr11ModuleId = 0x0B0B;
inline constexpr std::uint16_t SyncModuleId = 0x1515;
// The shapes of the tables the library calls fill, as the interface fixes them: 16 crates of
// 16 characters, 16 slots per crate.
inline constexpr int CrateTableSize = 16;
inline constexpr int SerialSize = 16;
inline constexpr int SlotCount = 16;

extern LtrConnection CrateConnection;
extern char CrateSerials[CrateTableSize][SerialSize];
extern std::int32_t CrateCount;
extern std::int32_t SelectedCrate;
extern std::int32_t Ltr11Slots[SlotCount];
extern std::int32_t Ltr11SlotCount;
extern bool SyncUnitPresent;
extern Ltr021Record SyncUnitRecord;
