// The beep for a key a control refuses, counted so that tests can see it.
#pragma once

namespace forms_detail {

void RefusedKeyBeep();
int RefusedKeyBeepCount();

} // namespace forms_detail
