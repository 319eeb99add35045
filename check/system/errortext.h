// The crate interface's text for a status, which not every provider has: found when the program
// runs, so that the check also runs against a provider without it.
#pragma once

#include <cstdint>

namespace check {

using ErrorTextCall = const char* (*)(std::int32_t status);

// nullptr when the provider has no LTR_GetErrorString.
ErrorTextCall FindErrorText();

} // namespace check
