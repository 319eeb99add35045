/*
 * The weak declaration lets the program link without the symbol, whose address is then null.
 */
#include "system/errortext.h"

extern "C" const char* LTR_GetErrorString(std::int32_t status) __attribute__((weak));

namespace check {

ErrorTextCall FindErrorText() {
    return LTR_GetErrorString;
}

} // namespace check
