/*
 * Defines the crate tables and counts, zeroed at start, so no crate or slot is listed yet.
 */
#include "cratestate.h"

LtrConnection CrateConnection{};
char CrateSerials[CrateTableSize][SerialSize]{};
std::int32_t CrateCount = 0;
std::int32_t SelectedCrate = 0;
std::int32_t Ltr11Slots[SlotCount]{};
std::int32_t Ltr11SlotCount = 0;
bool SyncUnitPresent = false;
Ltr021Record SyncUnitRecord{};
