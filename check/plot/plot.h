// --plot FILE.png|FILE.svg: the count between marks over the run, one point per change (the
// expected band shaded when there is one), and beside it the histogram of the counted values on
// the same scale. Drawn here once, as primitives; plotfile.h writes them as SVG or PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plot/plotprimitives.h"
#include "report/report.h"
#include "run/run.h"
#include "run/summary.h"

namespace check {

// The whole picture: title and figures, legend, axes, band, points and histogram.
Drawing DrawPlot(const RunContext& context, const std::vector<ModuleResult>& modules,
                 const std::vector<Summary>& summaries);

// The width of `text` in the plot's face at `size` pixels, as positions are worked out before
// any renderer (and its fonts) is known. Generous rather than tight, so that labels placed by it
// do not run into each other in a narrower face.
double TextWidth(const std::string& text, double size);

// Where the series panel puts each change, worked out before any painting.
enum class MarkerKind { Counted, Outside, LeftOut };
// A left-out count beyond the scale (the first, partial interval of a run, say) is drawn at the
// edge it lies beyond, with an arrow and its value, rather than not at all.
enum class Beyond { None, Below, Above };

struct PlacedMarker {
    double X = 0; // pixels of the image, y downwards
    double Y = 0;
    double Radius = 0;
    MarkerShape Shape = MarkerShape::Circle;
    // One module's points are filled dots. With several, every module has an outline of its own
    // shape and size, so that equal counts show as rings around one another instead of the
    // later module's dots covering the earlier's.
    bool Filled = true;
    MarkerKind Kind = MarkerKind::Counted;
    Beyond OffScale = Beyond::None;
    std::int32_t Words = 0;
};

struct PlotRect {
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
    double Right() const { return Left + Width; }
    double Bottom() const { return Top + Height; }
    double CentreY() const { return Top + Height / 2; }
    bool Intersects(const PlotRect& o) const {
        return Left < o.Right() && o.Left < Right() && Top < o.Bottom() && o.Top < Bottom();
    }
};

struct SeriesLayout {
    PlotRect Series; // the panel of the points
    double CountLow = 0;
    double CountHigh = 1;
    double CountStep = 1;
    double TimeEnd = 1; // seconds at the panel's right edge
    // Per module, one per change in its order (past AllPointsUpTo changes, one per pixel).
    std::vector<std::vector<PlacedMarker>> Markers;
};

// A module's changes up to this many are each a point of their own; past it, points that would
// be drawn on the pixel of an earlier one of the same kind are left out, every outlier still
// shown.
inline constexpr std::size_t AllPointsUpTo = 2000;

SeriesLayout LayOutSeries(const RunContext& context, const std::vector<ModuleResult>& modules);

} // namespace check
