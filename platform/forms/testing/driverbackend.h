// What each backend's test driver gives the driver's shared part (driver.cpp).
#pragma once

#include "forms/testing/driver.h"

namespace formstest::backend {

enum class MouseAction { Click, Down, Up };

// The left button's action at the centre of the control's part, delivered as the toolkit
// delivers the operator's.
void MouseOnPart(MouseAction action, const TControl& control, Part part, int index);

} // namespace formstest::backend
