// Where a window opens in a work area, given its outer rectangle: the rule itself, without any
// toolkit. The tool's window is 688x631 outside at 204,286.
#include "common/placement.h"

#include <gtest/gtest.h>

#include <ostream>

namespace forms_detail {

std::ostream& operator<<(std::ostream& out, const Point& p) {
    return out << '(' << p.x << ',' << p.y << ')';
}

} // namespace forms_detail

namespace {

using forms_detail::PlaceInWorkArea;
using forms_detail::Point;
using forms_detail::Rect;

struct Case {
    const char* what;
    Rect outer;
    Rect work;
    Point expected;
};

TEST(PlaceInWorkArea, MovesTheLeastDistanceThatMakesTheWindowFit) {
    const Case cases[] = {
        {"fits: where it is", {204, 286, 688, 631}, {0, 0, 1280, 1024}, {204, 286}},
        {"fits exactly to the last pixel", {204, 286, 688, 631}, {0, 0, 892, 917}, {204, 286}},
        {"1024x768: up until the bottom fits", {204, 286, 688, 631}, {0, 0, 1024, 768}, {204, 137}},
        {"1366x768 laptop", {204, 286, 688, 631}, {0, 0, 1366, 768}, {204, 137}},
        {"overhangs the right", {500, 100, 688, 631}, {0, 0, 1024, 768}, {336, 100}},
        {"overhangs right and bottom", {500, 286, 688, 631}, {0, 0, 1024, 768}, {336, 137}},
        {"overhangs the left", {-50, 100, 688, 631}, {0, 0, 1024, 768}, {0, 100}},
        {"overhangs the top", {204, -20, 688, 631}, {0, 0, 1024, 768}, {204, 0}},
        {"a taskbar at the bottom", {204, 286, 688, 631}, {0, 0, 1024, 728}, {204, 97}},
        {"a taskbar on top", {204, 10, 688, 631}, {0, 40, 1280, 984}, {204, 40}},
        {"a taskbar on the left", {204, 286, 688, 631}, {240, 0, 784, 768}, {240, 137}},
        {"a second monitor right of the first",
         {1300, 286, 688, 631},
         {1280, 0, 1024, 768},
         {1300, 137}},
        {"a monitor left of the primary",
         {-900, 286, 688, 631},
         {-1024, 0, 1024, 768},
         {-900, 137}},
        {"a monitor above the primary", {204, -600, 688, 631}, {0, -768, 1024, 728}, {204, -671}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PlaceInWorkArea(c.outer, c.work), c.expected);
    }
}

// A dimension longer than the work area starts at the work area's start, so that the caption and
// the left edge stay within reach; the other dimension still moves the least.
TEST(PlaceInWorkArea, ALongerDimensionStartsAtTheWorkAreasStart) {
    const Case cases[] = {
        {"taller: top", {204, 286, 688, 631}, {0, 0, 800, 600}, {112, 0}},
        {"wider: left", {204, 50, 688, 631}, {0, 0, 640, 768}, {0, 50}},
        {"wider and taller", {204, 286, 688, 631}, {0, 0, 640, 480}, {0, 0}},
        {"taller than a work area below a top bar",
         {204, 286, 688, 631},
         {0, 40, 1024, 560},
         {204, 40}},
        {"wider than a work area right of a left bar",
         {-30, 100, 688, 631},
         {100, 0, 600, 768},
         {100, 100}},
        {"as tall as the work area: its start",
         {204, 286, 688, 631},
         {0, 20, 1024, 631},
         {204, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PlaceInWorkArea(c.outer, c.work), c.expected);
    }
}

} // namespace
