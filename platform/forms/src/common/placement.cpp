/*
 * Fits a form's opening frame into the work area, each axis on its own, and moves the window only
 * if its corner changes; with no work area known it stays put.
 */
#include "placement.h"
#include "backend.h"

#include <algorithm>

namespace forms_detail {

namespace {

int PlaceAlong(int start, int length, int area_start, int area_length) {
    // Returning here also keeps clamp's upper bound from falling below its lower one. Start 900,
    // length 300 in 0 to 1000 gives 700.
    if (length >= area_length) {
        return area_start;
    }
    return std::clamp(start, area_start, area_start + area_length - length);
}

} // namespace

Point PlaceInWorkArea(const Rect& outer, const Rect& work) {
    return {PlaceAlong(outer.left, outer.width, work.left, work.width),
            PlaceAlong(outer.top, outer.height, work.top, work.height)};
}

void PlaceOnScreen(TForm& form) {
    NativeControl& native = *form.native();
    const Rect outer = forms_backend::OpeningFrame(native);
    const Point corner{outer.left, outer.top};
    const std::optional<Rect> work = forms_backend::WorkAreaAt(corner);
    if (!work) {
        return;
    }
    const Point place = PlaceInWorkArea(outer, *work);
    if (place != corner) {
        forms_backend::MoveFrame(native, place);
    }
}

} // namespace forms_detail
