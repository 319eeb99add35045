// The keyboard order of a form, the same on every toolkit: which controls Tab visits and in what
// order, and where Tab or Shift+Tab goes from the control that has the focus.
#pragma once

#include "forms/forms.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace forms_detail {

// The controls inside `root`, at every depth, in the keyboard order: siblings by tab order
// (those without one after the numbered ones, in creation order), each container before the
// controls it holds.
std::vector<const TControl*> KeyboardOrder(const TWinControl& root);

// The stop, of `count` in the keyboard order, that Tab (`forward`) or Shift+Tab moves to from
// stop `from` (none: no stop has the focus, and the order starts at its first or last stop): the
// next one round the ends that `takes_focus` accepts. With `back_to_from` the stop that has the
// focus is the last one tried. Nothing when no stop takes the focus.
std::optional<std::size_t> NextStop(std::size_t count, std::optional<std::size_t> from,
                                    bool forward, bool back_to_from,
                                    const std::function<bool(std::size_t)>& takes_focus);

} // namespace forms_detail
