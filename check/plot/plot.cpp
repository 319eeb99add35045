/*
 * Turns a run's changes and summaries into a Drawing, a list of primitives in pixel coordinates;
 * nothing here paints or writes an image. LayOutSeries fixes the two scales, the left panel and
 * the place of every marker kept. Painter takes that layout in its constructor, and Draw appends
 * bands, grid, points, bars, frames and legend from back to front. Modules, summaries and marker
 * lists are matched by index, and the same index picks a module's colour and marker style, so
 * their order must agree. Text is measured from a table of character widths, so laying out needs
 * no font.
 */
#include "plot/plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "moduleconfig.h"
#include "report/numbertext.h"

namespace check {

namespace {

// The canvas and its fixed parts, in pixels. The left panel has no size of its own: LayOutSeries
// gives it what these leave over, so enlarging one of them shrinks that panel.
constexpr int Width = 1200;
constexpr int Height = 620;
constexpr int Margin = 24;
constexpr int TitleHeight = 84; // the title, its line of figures and the legend
constexpr int AxisLeft = 84;    // room for the count labels
constexpr int AxisBottom = 52;  // room for the time labels and their caption
constexpr int HistogramWidth = 260;
constexpr int Gap = 28;
constexpr double MinBandHalf = 3; // pixels: a narrow band stays visible
// The number of bins asked of NiceStep, which rounds the step up, so the bins across the scale are
// usually fewer.
constexpr int HistogramBins = 40;
constexpr double MinBar = 3; // pixels of a histogram bar's thickness
constexpr double MaxBar = 22;
constexpr double SingleRadius = 4.6;    // one module's dots
constexpr double OutlineRadius = 2.6;   // the smallest outline of several modules
constexpr double OutlineStep = 2.2;     // the next size: a clear gap at the outline's pen
constexpr std::size_t OutlineSizes = 4; // sizes per shape before the next shape
constexpr double OutlinePen = 1.3;
constexpr double ArrowLength = 4; // between an off-scale marker and the edge it points past
constexpr double TitleSize = 20;
constexpr double FiguresSize = 14;
constexpr double LabelSize = 13;
// A sans-serif face's ascent and line height per pixel of size.
constexpr double AscentPerSize = 0.93;
constexpr double LinePerSize = 1.17;

// No red among them: red marks the counts outside the expected band.
constexpr std::array<Colour, 6> ModuleColours = {Colour{31, 119, 180}, Colour{255, 127, 14},
                                                 Colour{44, 160, 44},  Colour{148, 103, 189},
                                                 Colour{140, 86, 75},  Colour{23, 190, 207}};
constexpr Colour BandColour{46, 160, 67, 45};
constexpr Colour BandEdge{46, 160, 67, 140};
constexpr Colour GridColour{0, 0, 0, 28};
constexpr Colour SkippedColour{150, 150, 150};
constexpr Colour Black{0, 0, 0};
constexpr Colour Grey{90, 90, 90};
constexpr Colour OutsideFill{230, 40, 40};
constexpr Colour OutsideEdge{200, 0, 0};

// The colour `percent` darker, as a painter's darker() makes it: each channel divided.
Colour Darker(Colour c, int percent) {
    const auto channel = [&](std::uint8_t v) {
        // With percent 130 a channel of 255 becomes 196. Below 100 a bright channel could exceed
        // 255 and wrap in the cast, so callers must pass 100 or more. Alpha is kept as it is.
        return static_cast<std::uint8_t>(std::lround(v * 100.0 / percent));
    };
    return {channel(c.R), channel(c.G), channel(c.B), c.A};
}

Colour WithAlpha(Colour c, std::uint8_t alpha) {
    c.A = alpha;
    return c;
}

// Sets the stroke members only; the fill keeps Paint's default, and FillAndStroke adds its own on
// top.
Paint Stroke(Colour colour, double width, bool dashed = false) {
    Paint p;
    p.Stroke = colour;
    p.StrokeWidth = width;
    p.Dashed = dashed;
    return p;
}

Paint Fill(Colour colour) {
    Paint p;
    p.Fill = colour;
    return p;
}

Paint FillAndStroke(Colour fill, Colour stroke, double width) {
    Paint p = Stroke(stroke, width);
    p.Fill = fill;
    return p;
}

// About `wanted` steps of 1, 2 or 5 times a power of ten across [low, high].
double NiceStep(double low, double high, int wanted) {
    // Needs high > low, since the logarithm of zero or less gives no usable step. The callers see
    // to it: CountScale keeps a minimum span and the time axis lasts at least a second. For 0 to
    // 60 in 8 steps, raw is 7.5 and power 1, so the result is 10. Rounding up keeps the number of
    // steps at or below the one wanted.
    const double raw = (high - low) / wanted;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (raw <= m * power) {
            return m * power;
        }
    }
    // Reached only when rounding in log10 and pow leaves raw a hair above ten times power.
    return 10 * power;
}

std::string Number(double value, double step) {
    // Enough decimals to tell neighbouring labels apart: a step of 0.5 gives 1, a step of 0.05
    // gives 2, and whole steps give none.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    return FixedText(value, decimals);
}

// As CountScale fills it, Low and High are whole multiples of Step, so grid lines counted up from
// Low end on High.
struct Scale {
    double Low = 0;
    double High = 1;
    double Step = 1;
};

// Vertical range over the counted values and the expected band, with some air.
Scale CountScale(const std::vector<ModuleResult>& modules, const RunContext& context) {
    // Starting the wrong way round makes low > high the sign that nothing was found.
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    for (const ModuleResult& m : modules) {
        for (const LoggedChange& c : m.Changes) {
            // Left-out changes do not stretch the scale; those that fall beyond it are drawn at
            // the panel's edge instead.
            if (c.Counted) {
                low = std::min(low, static_cast<double>(c.Words));
                high = std::max(high, static_cast<double>(c.Words));
            }
        }
    }
    if (context.Expected) {
        low = std::min(low,
                       static_cast<double>(context.Expected->Words - context.Expected->Tolerance));
        high = std::max(high,
                        static_cast<double>(context.Expected->Words + context.Expected->Tolerance));
    }
    // Neither a counted change nor an expected count: any range will do, as long as it is not
    // empty.
    if (low > high) {
        low = 0;
        high = 1;
    }
    // The minimum span keeps equal or nearly equal counts from filling the height with noise, and
    // keeps NiceStep's range above zero. Counts of 1000 to 1002 get a span of 4, hence 999 to 1003
    // after the quarter added at each end, and a step of 1.
    const double span = std::max(high - low, std::max(4.0, std::fabs(high) * 0.002));
    low -= span * 0.25;
    high += span * 0.25;
    Scale s;
    s.Step = NiceStep(low, high, 6);
    // Rounding outwards to whole steps can only widen the range, so every counted value stays
    // inside it.
    s.Low = std::floor(low / s.Step) * s.Step;
    s.High = std::ceil(high / s.Step) * s.Step;
    return s;
}

// The look of one module's markers, by its index. A lone module gets dots; several get outlines of
// different sizes, so that equal counts at the same moment show as rings inside each other. Index
// 5 has size 5 % 4 = 1, radius 4.8, and the second shape. Styles repeat after 16 modules and
// colours after 6, so the pair first repeats after 48.
PlacedMarker Style(std::size_t module, std::size_t modules) {
    PlacedMarker m;
    if (modules <= 1) {
        m.Radius = SingleRadius;
        return m;
    }
    m.Filled = false;
    m.Radius = OutlineRadius + OutlineStep * static_cast<double>(module % OutlineSizes);
    m.Shape = static_cast<MarkerShape>((module / OutlineSizes) % 4);
    return m;
}

// How far a marker reaches from its centre (diamonds and triangles are drawn larger than their
// radius, to look the size of a circle of it).
double MarkerReach(const PlacedMarker& m) {
    return m.Shape == MarkerShape::Circle || m.Shape == MarkerShape::Square ? m.Radius
                                                                            : m.Radius * 1.3;
}

// Appends to drawing_ as it goes. It keeps references to the context, modules and summaries, which
// must outlive it, and serves for one drawing, because Draw moves the result out.
class Painter {
public:
    Painter(const RunContext& context, const std::vector<ModuleResult>& modules,
            const std::vector<Summary>& summaries)
        : context_(context), modules_(modules), summaries_(summaries),
          layout_(LayOutSeries(context, modules)), counts_{layout_.CountLow, layout_.CountHigh,
                                                           layout_.CountStep},
          t_end_(layout_.TimeEnd),
          series_(layout_.Series), histogram_{series_.Right() + Gap, series_.Top, HistogramWidth,
                                              series_.Height} {
        drawing_.Width = Width;
        drawing_.Height = Height;
    }

    // The order matters: bands and grid go in first so that the markers and bars lie over them,
    // and the frames follow to cover the ends of the grid lines.
    Drawing Draw() {
        Title();
        Band(series_);
        Band(histogram_);
        CountAxis();
        TimeAxis();
        Points();
        Histogram();
        Frame(series_);
        Frame(histogram_);
        Legend();
        return std::move(drawing_);
    }

private:
    // Pixel rows grow downwards, so Low maps to the bottom. On a scale of 999 to 1003 and a panel
    // from 108 to 544, 1001 lands on 326. The histogram shares the panel's top and height, so this
    // serves both. It must match y_of in LayOutSeries, or the points would part from the grid and
    // band.
    double Y(double words) const {
        return series_.Bottom() -
               (words - counts_.Low) / (counts_.High - counts_.Low) * series_.Height;
    }
    double X(double t) const { return series_.Left + t / t_end_ * series_.Width; }

    void Line(Point from, Point to, const Paint& pen) {
        drawing_.Items.emplace_back(LinePrimitive{from, to, pen});
    }
    void Rect(const PlotRect& box, const Paint& pen) {
        drawing_.Items.emplace_back(RectPrimitive{box.Left, box.Top, box.Width, box.Height, pen});
    }
    void Text(Point at, std::string text, double size, Colour ink,
              TextAnchor anchor = TextAnchor::Start, bool bold = false, double rotation = 0) {
        drawing_.Items.emplace_back(
            TextPrimitive{at, std::move(text), size, bold, anchor, ink, rotation});
    }
    void Marker(Point at, double radius, MarkerShape shape, const Paint& pen) {
        drawing_.Items.emplace_back(MarkerPrimitive{at, radius, shape, pen});
    }

    void Title() {
        std::string slot_list;
        for (const ModuleResult& m : modules_) {
            slot_list += (slot_list.empty() ? "" : ", ") + std::to_string(m.Slot);
        }
        // The captions are looked up by the enum's value, so the table must keep the enum's order.
        const std::string sync =
            context_.SyncType
                ? std::string(SyncTypeCaptions[static_cast<std::size_t>(*context_.SyncType)])
                : "sync type as found";
        const std::string title = "Words between mark changes: crate " + context_.Crate +
                                  (modules_.size() > 1 ? ", slots " : ", slot ") + slot_list +
                                  ", " + sync;
        Text({Margin, Margin + 22}, title, TitleSize, Black, TextAnchor::Start, true);
        // The rate shown is the first summary's, for the whole picture.
        std::string line =
            (summaries_.empty() ? std::string("rate unknown") : summaries_.front().RateText) +
            ", prescaler " + std::to_string(context_.Prescaler) + ", divider " +
            std::to_string(context_.Divider) + ", " + DurationText(context_.DurationS);
        if (context_.Expected) {
            line += ", expected " + context_.Expected->Text();
        }
        for (const Summary& s : summaries_) {
            line += (modules_.size() > 1 ? "; slot " + std::to_string(s.Slot) + ": " : "; ") +
                    VerdictName(s.Result);
            // Min alone is tested, so Min and Max must be set together.
            if (s.Min) {
                line += ", MIN " + std::to_string(*s.Min) + ", MAX " + std::to_string(*s.Max);
            }
        }
        Text({Margin, Margin + 46}, line, FiguresSize, Colour{60, 60, 60});
    }

    void Band(const PlotRect& area) {
        if (!context_.Expected) {
            return;
        }
        // At least one word wide, so a tolerance of 0 still shows where the count belongs.
        const double half = std::max(0.5, static_cast<double>(context_.Expected->Tolerance));
        const double centre = Y(context_.Expected->Words);
        // Takes the higher of the true edge and 3 pixels above the centre, then stops at the
        // panel. With 0.109 pixels to a word, a tolerance of 5 would be about half a pixel each
        // way; the minimum makes the band 6 pixels high.
        const double top =
            std::max(area.Top, std::min(Y(context_.Expected->Words + half), centre - MinBandHalf));
        const double bottom = std::min(
            area.Bottom(), std::max(Y(context_.Expected->Words - half), centre + MinBandHalf));
        Rect({area.Left, top, area.Width, bottom - top}, Fill(BandColour));
        Line({area.Left, top}, {area.Right(), top}, Stroke(BandEdge, 1, true));
        Line({area.Left, bottom}, {area.Right(), bottom}, Stroke(BandEdge, 1, true));
    }

    void CountAxis() {
        const double ascent = LabelSize * AscentPerSize;
        // The extra half step lets the line at High through even when repeated addition has
        // overshot it slightly.
        for (double v = counts_.Low; v <= counts_.High + counts_.Step / 2; v += counts_.Step) {
            const double y = Y(v);
            Line({series_.Left, y}, {series_.Right(), y}, Stroke(GridColour, 1));
            Line({histogram_.Left, y}, {histogram_.Right(), y}, Stroke(GridColour, 1));
            // Text is placed by its baseline, so moving down by half the ascent centres the label
            // on its grid line.
            Text({series_.Left - 8, y + ascent / 2.0 - 1}, Number(v, counts_.Step), LabelSize,
                 Black, TextAnchor::End);
        }
        Text({Margin + 12, series_.CentreY()}, "words between mark changes", LabelSize, Black,
             TextAnchor::Middle, false, -90);
    }

    void TimeAxis() {
        const double ascent = LabelSize * AscentPerSize;
        const double line = LabelSize * LinePerSize;
        const double step = NiceStep(0, t_end_, 8);
        // A thousandth of a step absorbs the rounding of repeated addition, so a line due exactly
        // at the end is still drawn.
        for (double t = 0; t <= t_end_ + step / 1000; t += step) {
            const double x = X(t);
            Line({x, series_.Top}, {x, series_.Bottom()}, Stroke(GridColour, 1));
            Text({x, series_.Bottom() + 6 + ascent}, Number(t, step), LabelSize, Black,
                 TextAnchor::Middle);
        }
        Text({series_.Left + series_.Width / 2, series_.Bottom() + 8 + 2 * line},
             "time since the module's first word (s)", LabelSize, Black, TextAnchor::Middle);
        Text({histogram_.Left + histogram_.Width / 2, histogram_.Bottom() + 8 + 2 * line},
             "counted changes", LabelSize, Black, TextAnchor::Middle);
    }

    // One module's counted changes joined by a faint line, then every change's marker.
    void Points() {
        for (std::size_t i = 0; i < modules_.size(); ++i) {
            const Colour colour = ModuleColours[i % ModuleColours.size()];
            PolylinePrimitive line;
            line.Pen = Stroke(WithAlpha(colour, 90), 1.2);
            for (const PlacedMarker& m : layout_.Markers[i]) {
                // Left-out changes are not joined: their markers may have been moved to the edge,
                // and a line to them would show counts that never occurred.
                if (m.Kind != MarkerKind::LeftOut) {
                    line.Points.push_back({m.X, m.Y});
                }
            }
            if (line.Points.size() > 1) {
                // Added before the module's markers, so that they lie over their own line.
                drawing_.Items.emplace_back(std::move(line));
            }
            for (const PlacedMarker& m : layout_.Markers[i]) {
                PlaceMarker(m, colour);
            }
        }
    }

    void PlaceMarker(const PlacedMarker& m, Colour colour) {
        const Point at{m.X, m.Y};
        // Checked before the kind, because the position no longer stands for the count and needs
        // the arrow and number to be read correctly.
        if (m.OffScale != Beyond::None) {
            OffScale(m);
            return;
        }
        switch (m.Kind) {
        case MarkerKind::Counted:
            Marker(at, m.Radius, m.Shape,
                   m.Filled ? FillAndStroke(colour, Darker(colour, 130), 1)
                            : Stroke(colour, OutlinePen));
            return;
        case MarkerKind::Outside:
            if (m.Filled) {
                Marker(at, m.Radius, m.Shape, FillAndStroke(OutsideFill, OutsideEdge, 1));
                return;
            }
            // The outline keeps the module's colour; the red sits inside every ring.
            Marker(at, m.Radius, m.Shape, Stroke(colour, OutlinePen));
            // A radius of 1.5 fits inside the smallest circle, whose inner edge is at 2.6 - 0.65 =
            // 1.95.
            Marker(at, OutlineRadius - 1.1, MarkerShape::Circle, Fill(OutsideFill));
            return;
        case MarkerKind::LeftOut:
            Marker(at, m.Radius, m.Shape, Stroke(SkippedColour, m.Filled ? 1.2 : OutlinePen));
            return;
        }
    }

    // The module's left-out marker at the edge, an arrowhead from it to where the count lies
    // and the count beside it (unless another count's label is there already).
    void OffScale(const PlacedMarker& m) {
        Marker({m.X, m.Y}, m.Radius, m.Shape, Stroke(SkippedColour, m.Filled ? 1.2 : OutlinePen));
        // The sign mirrors one arrow for both edges. Below a bottom of 544 the tip is at 543 and
        // the base at 540, 8 pixels wide; above, the same shape points up.
        const double down = m.OffScale == Beyond::Below ? 1 : -1;
        const double edge = m.OffScale == Beyond::Below ? series_.Bottom() : series_.Top;
        drawing_.Items.emplace_back(
            PolygonPrimitive{{{m.X, edge - down},
                              {m.X - ArrowLength, edge - down * ArrowLength},
                              {m.X + ArrowLength, edge - down * ArrowLength}},
                             Fill(Darker(SkippedColour, 120))});
        const std::string text = std::to_string(m.Words);
        const double ascent = LabelSize * AscentPerSize;
        const PlotRect label{m.X + MarkerReach(m) + 3, m.Y - ascent / 2.0 - 1,
                             TextWidth(text, LabelSize), LabelSize * LinePerSize};
        // First come, first served across all modules, since labels_ is shared. Only the number is
        // dropped; the marker and arrow are already in the drawing.
        if (std::any_of(labels_.begin(), labels_.end(),
                        [&](const PlotRect& taken) { return taken.Intersects(label); })) {
            return;
        }
        labels_.push_back(label);
        Text({label.Left, m.Y + ascent / 2.0 - 1}, text, LabelSize, Grey);
    }

    void Histogram() {
        // About 40 bins over the scale: single words when the counts lie close together.
        const auto bin = static_cast<std::int64_t>(
            std::max(1.0, std::ceil(NiceStep(counts_.Low, counts_.High, HistogramBins))));
        // One map for each module, from a bin's first value to its count. On a scale of 0 to 1000
        // the bin is 50 wide, so 874 is counted under 850.
        std::vector<std::map<std::int64_t, std::int32_t>> bins(modules_.size());
        std::int32_t most = 0;
        // Summaries and modules are paired by index; the second bound keeps a longer list of
        // summaries from running past the bins.
        for (std::size_t i = 0; i < summaries_.size() && i < bins.size(); ++i) {
            for (const auto& [value, count] : summaries_[i].Histogram) {
                const std::int64_t key =
                    static_cast<std::int64_t>(std::floor(static_cast<double>(value) / bin)) * bin;
                // The addition yields the bin's new total, so most ends as the fullest bin of any
                // module and sets the length of all bars.
                most = std::max(most, bins[i][key] += count);
            }
        }
        // Nothing was counted, so there are no bars, and the division by most below must not be
        // reached.
        if (most == 0) {
            return;
        }
        // Y is linear, so the difference gives a bin's height in pixels wherever the scale starts.
        const double bin_pixels = Y(0) - Y(static_cast<double>(bin));
        const double thickness = std::clamp(bin_pixels * 0.8, MinBar, MaxBar);
        const double ascent = LabelSize * AscentPerSize;
        const double line = LabelSize * LinePerSize;
        // Leaves 40 pixels to the right of the longest bar for its count.
        const double band = histogram_.Width - 40;
        // The modules share a bin's thickness, one slice each. A count above zero implies at least
        // one module, so the divisor is not zero.
        const double slice = thickness / static_cast<double>(modules_.size());
        std::vector<double> label_at; // label positions taken, so that labels never overlap
        for (std::size_t i = 0; i < bins.size(); ++i) {
            const Colour colour = ModuleColours[i % ModuleColours.size()];
            for (const auto& [key, count] : bins[i]) {
                // The middle of the values a bin holds: 850 to 899 gives 874.5, and a bin of one
                // word gives the word itself.
                const double mid = Y(static_cast<double>(key) + static_cast<double>(bin - 1) / 2);
                const double y = mid - thickness / 2 + slice * static_cast<double>(i);
                const double length = band * count / most;
                // At least 2 pixels thick: with many modules the bars overlap a little instead of
                // vanishing.
                Rect({histogram_.Left, y, length, std::max(2.0, slice)}, Fill(colour));
                const double label_y = y + slice / 2;
                // Bars are visited module by module, so earlier modules keep their counts where
                // labels would collide. A bar without a label is still drawn.
                const bool free = std::none_of(label_at.begin(), label_at.end(), [&](double at) {
                    return std::fabs(at - label_y) < line;
                });
                if (free) {
                    label_at.push_back(label_y);
                    Text({histogram_.Left + length + 4, label_y + ascent / 2.0 - 1},
                         std::to_string(count), LabelSize, Black);
                }
            }
        }
    }

    void Frame(const PlotRect& area) { Rect(area, Stroke(Grey, 1)); }

    void Legend() {
        const double ascent = LabelSize * AscentPerSize;
        // Above the panel, where no point can lie under it.
        double x = series_.Left;
        const double y = series_.Top - 10 - ascent;
        // Draws one entry and moves x past it, so the calls below fill a single row from left to
        // right. Without a fill colour the marker is a grey outline, as left-out points are.
        const auto entry = [&](std::optional<Colour> fill, const std::string& text,
                               const PlacedMarker& style) {
            const Point at{x + 4, y + ascent / 2.0};
            // Outlines keep their real radius, since size is part of what tells the modules apart.
            const double radius = style.Filled ? 3.6 : style.Radius;
            if (!fill || !style.Filled) {
                Marker(at, radius, style.Shape, Stroke(fill.value_or(SkippedColour), OutlinePen));
            } else {
                Marker(at, radius, style.Shape, FillAndStroke(*fill, Darker(*fill, 130), 1.2));
            }
            // Large rings push their text aside: a radius of 9.2 gives 13.2 instead of the usual
            // 8.
            const double room = std::max(8.0, radius + 4);
            Text({x + room + 4, y + ascent}, text, LabelSize, Black);
            x += room + 4 + TextWidth(text, LabelSize) + 18;
        };
        for (std::size_t i = 0; i < modules_.size(); ++i) {
            entry(ModuleColours[i % ModuleColours.size()],
                  "slot " + std::to_string(modules_[i].Slot), Style(i, modules_.size()));
        }
        // Left-out points belong to no single slot, so this entry takes the style of a lone
        // module.
        entry(std::nullopt, "left out (first " + std::to_string(context_.Skip) + ")", Style(0, 1));
        if (context_.Expected) {
            // Stays last: it starts where the entries left x and does not move it on.
            Rect({x, y, 14, ascent}, Fill(BandColour));
            Text({x + 18, y + ascent}, "expected " + context_.Expected->Text(), LabelSize, Black);
        }
    }

    const RunContext& context_;
    const std::vector<ModuleResult>& modules_;
    const std::vector<Summary>& summaries_;
    // Members are initialised in the order declared here, and counts_, t_end_, series_ and
    // histogram_ are all derived from layout_, so it must stay ahead of them; histogram_ in turn
    // needs series_.
    SeriesLayout layout_;
    Scale counts_;
    double t_end_ = 0;
    PlotRect series_;
    PlotRect histogram_;
    std::vector<PlotRect> labels_; // off-scale counts' labels placed so far
    Drawing drawing_;
};

// Advance widths of DejaVu Sans, the face Qt finds on our Linux machines, per pixel of size;
// other faces' are mostly narrower.
double CharacterWidth(char32_t c) {
    // Works by groups of similar width, which is close enough for spacing labels and legend
    // entries.
    if (c >= '0' && c <= '9') {
        return 0.64;
    }
    switch (c) {
    case ' ':
    case ',':
    case '.':
    case ':':
    case ';':
    case 'i':
    case 'j':
    case 'l':
    case '\'':
        return 0.32;
    case 'f':
    case 't':
    case '(':
    case ')':
    case '-':
    case 'r':
    case 'I':
        return 0.42;
    case 'm':
    case 'M':
    case 'W':
    case '%':
        return 0.98;
    case 'w':
        return 0.82;
    default:
        break;
    }
    if (c >= 'A' && c <= 'Z') {
        return 0.76;
    }
    if (c < 0x80) {
        return 0.64;
    }
    return 0.84; // letters and signs beyond ASCII (±, Cyrillic): the wider end
}

} // namespace

// Expects UTF-8 and returns pixels. "±1" at size 13 gives (0.84 + 0.64) * 13 = 19.24; an empty
// text gives 0.
double TextWidth(const std::string& text, double size) {
    double width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80) {
            continue; // a continuation byte: its character is counted once, at its lead byte
        }
        // The character is not decoded: 0x100 merely lies beyond ASCII, so every such character
        // gets the same wide value.
        width += CharacterWidth(byte < 0x80 ? byte : 0x100);
    }
    return width * size;
}

std::vector<Point> MarkerCorners(const MarkerPrimitive& marker) {
    const double r = marker.Radius * 1.3;
    const Point at = marker.At;
    switch (marker.Shape) {
    case MarkerShape::Diamond:
        return {{at.X, at.Y - r}, {at.X + r, at.Y}, {at.X, at.Y + r}, {at.X - r, at.Y}};
    case MarkerShape::Triangle:
        return {{at.X, at.Y - r}, {at.X + r, at.Y + r * 0.75}, {at.X - r, at.Y + r * 0.75}};
    case MarkerShape::Circle:
    case MarkerShape::Square:
        break;
    }
    return {};
}

Drawing DrawPlot(const RunContext& context, const std::vector<ModuleResult>& modules,
                 const std::vector<Summary>& summaries) {
    return Painter(context, modules, summaries).Draw();
}

namespace {

// Past AllPointsUpTo changes, a point whose marker would land on the pixel of one the module
// already has of the same kind and at the same edge is left out: it would not change the
// picture. Points come in the order of time, so only the current pixel column is remembered.
class PixelThinning {
public:
    explicit PixelThinning(bool thin) : thin_(thin) {}
    // Remembers the marker as well as answering, so call it once for each point, in order. Clamped
    // off-scale points can make the column step back; that may keep a redundant marker but never
    // drops a needed one.
    bool Drawn(const PlacedMarker& m) {
        if (!thin_) {
            return true;
        }
        const auto column = std::lround(m.X);
        if (column != column_) {
            column_ = column;
            drawn_.clear();
        }
        // Off-scale markers share one row whatever their count, so the count joins the key to keep
        // different numbers apart. On the scale the product is 0, and counts that round to the
        // same pixel merge.
        return drawn_
            .insert(std::tuple(std::lround(m.Y), static_cast<int>(m.Kind),
                               static_cast<int>(m.OffScale),
                               m.Words * (m.OffScale != Beyond::None)))
            .second;
    }

private:
    bool thin_;
    long column_ = -1;
    std::set<std::tuple<long, int, int, std::int32_t>> drawn_;
};

} // namespace

// Places everything in the left panel. The scales come first, since each marker's position depends
// on them; Painter then draws from the same numbers.
SeriesLayout LayOutSeries(const RunContext& context, const std::vector<ModuleResult>& modules) {
    SeriesLayout layout;
    const Scale counts = CountScale(modules, context);
    layout.CountLow = counts.Low;
    layout.CountHigh = counts.High;
    layout.CountStep = counts.Step;
    double t_end = 0;
    for (const ModuleResult& m : modules) {
        // The changes come in the order of time.
        if (!m.Changes.empty()) {
            t_end = std::max(t_end, ChangeTimeS(m, m.Changes.back()));
        }
    }
    // Covers the planned duration even if the changes stop early. The floor of one second keeps
    // the axis from being empty, so the divisions by its length hold.
    t_end = std::max({t_end, context.DurationS, 1.0});
    // The axis ends on a whole step, so the last point never sits on the frame.
    const double step = NiceStep(0, t_end, 8);
    // For 60 seconds the step is 10, and 60.6 rounds up to 70. Without the added hundredth, a
    // change at 60 would lie on the right edge.
    layout.TimeEnd = std::ceil(t_end * 1.01 / step) * step;
    const double top = Margin + TitleHeight;
    const double bottom = Height - Margin - AxisBottom;
    // Works out as 780 by 436 pixels with its corner at (108, 108).
    layout.Series = {Margin + AxisLeft, top, Width - 2.0 * Margin - AxisLeft - Gap - HistogramWidth,
                     bottom - top};

    const PlotRect& area = layout.Series;
    const auto y_of = [&](double words) {
        return area.Bottom() - (words - counts.Low) / (counts.High - counts.Low) * area.Height;
    };
    // Off-scale markers of every module on one line, so that equal counts stay rings.
    double inset = 0;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        // Room for the marker, the arrow and one pixel between them: 4.6 + 4 + 1 = 9.6 for a lone
        // module. The largest of all modules is used.
        inset = std::max(inset, MarkerReach(Style(i, modules.size())) + ArrowLength + 1);
    }
    for (std::size_t i = 0; i < modules.size(); ++i) {
        // Every module gets a list, even one without changes, because Points indexes the lists by
        // module.
        std::vector<PlacedMarker>& placed = layout.Markers.emplace_back();
        // A new one for each module, so that a marker never hides another module's on the same
        // pixel.
        PixelThinning thinning(modules[i].Changes.size() > AllPointsUpTo);
        for (const LoggedChange& c : modules[i].Changes) {
            PlacedMarker m = Style(i, modules.size());
            m.Words = c.Words;
            m.X = area.Left + ChangeTimeS(modules[i], c) / layout.TimeEnd * area.Width;
            m.Y = y_of(c.Words);
            // Left out is tested first, so such a change is never marked as outside the band.
            // Without an expected count, all the others are plain counted ones.
            m.Kind = !c.Counted                                              ? MarkerKind::LeftOut
                     : context.Expected && !context.Expected->Holds(c.Words) ? MarkerKind::Outside
                                                                             : MarkerKind::Counted;
            // Only a left-out count can lie beyond: the scale spans every counted one.
            if (m.Y > area.Bottom() || m.Y < area.Top) {
                // The side must be read from the true position before the next line replaces it.
                m.OffScale = m.Y > area.Bottom() ? Beyond::Below : Beyond::Above;
                m.Y = m.OffScale == Beyond::Below ? area.Bottom() - inset : area.Top + inset;
                // The first change comes a moment after the start: keep it off the frame.
                m.X = std::clamp(m.X, area.Left + inset, area.Left + area.Width - inset);
            }
            // Asked only now, because thinning compares the final position, after any move to the
            // edge.
            if (thinning.Drawn(m)) {
                placed.push_back(m);
            }
        }
    }
    return layout;
}

} // namespace check
