// Allocators without a call to give free memory back (or that give it back by themselves).
#include "platform/platform.h"

namespace crateemu::platform {

void return_free_memory() {}

} // namespace crateemu::platform
