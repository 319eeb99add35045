// The library's exported face: the C calls of the three client headers and the settings calls of
// ltrclient.h. Every source sees these declarations first (the build includes this header ahead
// of each file), so their definitions keep default visibility while the rest of the library,
// built with hidden visibility, stays out of its dynamic symbol table.
#pragma once

#pragma GCC visibility push(default)
#include "ltr021api.h"
#include "ltr11api.h"
#include "ltrapi.h"
#include "ltrclient.h"
#pragma GCC visibility pop
