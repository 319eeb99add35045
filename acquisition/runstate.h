// The state the window thread and the acquisition worker share, and nothing else.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "crateinterface.h"

inline constexpr int DisplaySlotCount = 37;
inline constexpr int ChannelSlotCount = 32;
inline constexpr int StartMarkSlot = 32;
inline constexpr int SecMarkSlot = 33;
inline constexpr int PeriodSlot = 34;
inline constexpr int MaxSlot = 35;
inline constexpr int MinSlot = 36;

// Run flags. The worker's final store of false into WorkerAlive is a release, STOP's load an
// acquire, so STOP sees every use of Ltr11Module and DisplayText the worker made before it.
extern std::atomic<bool> Running;
extern std::atomic<bool> WorkerAlive;
extern std::atomic<std::int32_t> ResetRequest;

// Exists from the end of the window's creation to its close (emplace/reset), guards DisplayText.
extern std::optional<std::mutex> DisplayLock;
extern std::array<std::string, DisplaySlotCount> DisplayText;

extern Ltr11Record Ltr11Module;
