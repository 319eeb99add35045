// The crate interface as the tool reaches it: the three client headers and, when the build names
// one, the compatibility header of a provider whose record types carry other names. The tool uses
// only the calls, the record types LtrConnection, Ltr11Record and Ltr021Record and their public
// members; every table size and module identifier it needs is its own (cratestate.h).
#pragma once

#include "ltr021api.h"
#include "ltr11api.h"
#include "ltrapi.h"

#ifdef SYNCTEST_CRATE_COMPAT_HEADER
#include SYNCTEST_CRATE_COMPAT_HEADER
#endif
