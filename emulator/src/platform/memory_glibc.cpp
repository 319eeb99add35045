// glibc keeps the memory of freed blocks in its arenas; malloc_trim gives the free pages back.
#include <malloc.h>

#include "platform/platform.h"

namespace crateemu::platform {

void return_free_memory() {
    malloc_trim(0);
}

} // namespace crateemu::platform
