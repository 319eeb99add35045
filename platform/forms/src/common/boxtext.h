// What the error box shows for a message, the same on every toolkit.
#pragma once

#include <string>

namespace forms_detail {

// The message ended with a full stop, as the desktop toolkit's box ends it; one already there is
// not doubled.
std::string ErrorBoxText(std::string message);

} // namespace forms_detail
