// For the tests of what only the Qt backend has (Qt's own options, styles, locale reading): the
// widget behind a control. Shared tests use driver.h alone.
#pragma once

#include "forms/forms.h"

class QWidget;

namespace formstest {

QWidget* QtWidget(const TControl& control);

} // namespace formstest
