// The list of a container's controls, shared by TControl (which joins and leaves it) and
// TWinControl (which owns and lays out its members).
#pragma once

#include "forms/forms.h"

#include <vector>

struct TWinControl::Children {
    std::vector<TControl*> list; // in creation order; owned
};
