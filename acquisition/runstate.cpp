/*
 * Defines the shared run state; both flags start false and DisplayLock starts empty.
 */
#include "runstate.h"

std::atomic<bool> Running{false};
std::atomic<bool> WorkerAlive{false};
std::atomic<std::int32_t> ResetRequest{0};
std::optional<std::mutex> DisplayLock;
std::array<std::string, DisplaySlotCount> DisplayText;
Ltr11Record Ltr11Module{};
