// What a request to close a form comes to, decided once for every toolkit.
#pragma once

#include "forms/forms.h"

namespace forms_detail {

enum class CloseOutcome { Close, Stay, Minimize };

// Runs the form's OnClose with caHide: the window closes (hides) unless the handler set caNone
// (it stays) or caMinimize.
CloseOutcome AskToClose(TForm& form);

} // namespace forms_detail
