/*
 * Draws a run's word counts over time, with a histogram beside them on the same vertical scale,
 * into an SVG or PNG file. LayOutSeries turns the results into scales and marker positions in
 * pixels; Painter takes that layout and paints it layer by layer, adding the title, axes, expected
 * band and legend. WritePlot makes sure a Qt application exists, then runs the same painter on
 * either kind of device. Modules, their markers and their summaries are matched by index
 * throughout.
 */
#include "plot.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QtGlobal>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtSvg/QSvgGenerator>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

#include "moduleconfig.h"
#include "numbertext.h"

namespace check {

namespace {

// The panels follow from these sizes: the series spans x 108 to 888 and y 108 to 544, and the
// histogram starts after the gap at 916 and ends at 1176, one margin short of the right edge.
constexpr int Width = 1200;
constexpr int Height = 620;
constexpr int Margin = 24;
constexpr int TitleHeight = 84; // the title, its line of figures and the legend
constexpr int AxisLeft = 84;    // room for the count labels
constexpr int AxisBottom = 52;  // room for the time labels and their caption
constexpr int HistogramWidth = 260;
constexpr int Gap = 28;
constexpr double MinBandHalf = 3; // pixels: a narrow band stays visible
constexpr int HistogramBins = 40;
constexpr double MinBar = 3; // pixels of a histogram bar's thickness
constexpr double MaxBar = 22;
constexpr double SingleRadius = 4.6;    // one module's dots
constexpr double OutlineRadius = 2.6;   // the smallest outline of several modules
constexpr double OutlineStep = 2.2;     // the next size: a clear gap at the outline's pen
constexpr std::size_t OutlineSizes = 4; // sizes per shape before the next shape
constexpr double OutlinePen = 1.3;
constexpr double ArrowLength = 4; // between an off-scale marker and the edge it points past

// No red among them: red marks the counts outside the expected band.
const std::array<QColor, 6> ModuleColours = {QColor(31, 119, 180), QColor(255, 127, 14),
                                             QColor(44, 160, 44),  QColor(148, 103, 189),
                                             QColor(140, 86, 75),  QColor(23, 190, 207)};
// The fourth number is the opacity: the band and the grid stay faint, so that what is painted over
// them remains readable.
const QColor BandColour(46, 160, 67, 45);
const QColor BandEdge(46, 160, 67, 140);
const QColor GridColour(0, 0, 0, 28);
const QColor SkippedColour(150, 150, 150);

std::string Lower(std::string text) {
    // Each character goes through unsigned char because tolower is undefined for negative values,
    // which a plain char holds for bytes outside ASCII.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
    // The length is tested first, since the subtraction would wrap around for a text shorter than
    // the ending.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// About `wanted` steps of 1, 2 or 5 times a power of ten across [low, high].
double NiceStep(double low, double high, int wanted) {
    // Needs high above low: a zero or negative range has no usable logarithm. For 0 to 10 with 8
    // steps wanted, raw is 1.25 and power is 1, so the step becomes 2.
    const double raw = (high - low) / wanted;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (raw <= m * power) {
            return m * power;
        }
    }
    // The candidate 10 already reaches the next power; this covers a raw step that rounding in the
    // logarithm leaves just above it.
    return 10 * power;
}

QString Number(double value, double step) {
    // Just enough decimals to tell neighbouring labels apart: a step of 0.05 gives 1.3, rounded up
    // to 2 decimals, a step of 0.5 gives 1, and steps from 1 up give none.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    return QString::fromStdString(FixedText(value, decimals));
}

// The Qt application the painting classes need for fonts, on the offscreen platform.
void EnsureGuiApplication() {
    // An application that is already there is used as it stands, since Qt allows only one; this
    // also makes later calls return at once.
    if (QGuiApplication::instance() != nullptr) {
        return;
    }
    // Qt reads the platform name while the application is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's notes about the desktop session (no runtime folder, say) mean nothing to a check run
    // from a script; only its errors reach standard error.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            std::fprintf(stderr, "ltr11-synch-check: %s\n", message.toLocal8Bit().constData());
        }
    });
    // Qt keeps references to argc and argv for as long as the application lives, so they are
    // static like the application itself.
    static int argc = 1;
    static char name[] = "ltr11-synch-check";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
    // The application takes the user's locale; numbers here never depend on it.
    std::setlocale(LC_NUMERIC, "C");
}

// A vertical range with the distance between its grid lines. High must stay above Low, because
// positions are computed by dividing by their difference.
struct Scale {
    double Low = 0;
    double High = 1;
    double Step = 1;
};

// Vertical range over the counted values and the expected band, with some air.
Scale CountScale(const std::vector<ModuleResult>& modules, const RunContext& context) {
    // The limits start the wrong way round, so that low above high afterwards means that nothing
    // set them. Changes that are not counted are passed over here, which is why they alone can end
    // up off the scale.
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    for (const ModuleResult& m : modules) {
        for (const ChangeRecord& c : m.Changes) {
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
    // Neither a counted change nor an expected count: any range will do, as long as the axis can
    // be drawn.
    if (low > high) {
        low = 0;
        high = 1;
    }
    // At least 4 words or 0.2 % of the highest value, so equal counts still get a range. Counts
    // that are all 1000, with no expected band, have a span of 4, which widens the range to 999 to
    // 1001 and gives a step of 0.5.
    const double span = std::max(high - low, std::max(4.0, std::fabs(high) * 0.002));
    low -= span * 0.25;
    high += span * 0.25;
    Scale s;
    s.Step = NiceStep(low, high, 6);
    // Rounded outwards to whole steps, so that the range only grows and both ends carry a grid
    // line.
    s.Low = std::floor(low / s.Step) * s.Step;
    s.High = std::ceil(high / s.Step) * s.Step;
    return s;
}

// The marker look for a module's index. One module alone gets a dot; several get outlines that
// differ in size, so that equal counts at the same time appear as rings around each other instead
// of hiding one another.
PlacedMarker Style(std::size_t module, std::size_t modules) {
    PlacedMarker m;
    if (modules <= 1) {
        m.Radius = SingleRadius;
        return m;
    }
    m.Filled = false;
    // The radii run 2.6, 4.8, 7.0 and 9.2, then start again with the next shape: index 5 has
    // radius 4.8 and shape value 1. After 16 modules size and shape repeat, and the 4 below has to
    // match the number of shapes DrawShape knows.
    m.Radius = OutlineRadius + OutlineStep * static_cast<double>(module % OutlineSizes);
    m.Shape = static_cast<MarkerShape>((module / OutlineSizes) % 4);
    return m;
}

// How far a marker reaches from its centre (diamonds and triangles are drawn larger than their
// radius, to look the size of a circle of it).
double MarkerReach(const PlacedMarker& m) {
    // The factor 1.3 is the one DrawShape uses for these shapes; if they differ, off-scale markers
    // run into their arrows and labels.
    return m.Shape == MarkerShape::Circle || m.Shape == MarkerShape::Square ? m.Radius
                                                                            : m.Radius * 1.3;
}

QRectF Rect(const PlotRect& r) {
    return QRectF(r.Left, r.Top, r.Width, r.Height);
}

// The outline or dot of a marker's shape, `radius` from its centre to its sides.
void DrawShape(QPainter& p, const QPointF& at, double radius, MarkerShape shape) {
    // Uses the pen and brush the caller has set, so the same code draws dots, outlines and legend
    // samples.
    switch (shape) {
    case MarkerShape::Circle:
        p.drawEllipse(at, radius, radius);
        return;
    case MarkerShape::Square:
        p.drawRect(QRectF(at.x() - radius, at.y() - radius, 2 * radius, 2 * radius));
        return;
    case MarkerShape::Diamond: {
        const double r = radius * 1.3;
        const std::array<QPointF, 4> corners = {at + QPointF(0, -r), at + QPointF(r, 0),
                                                at + QPointF(0, r), at + QPointF(-r, 0)};
        p.drawPolygon(corners.data(), static_cast<int>(corners.size()));
        return;
    }
    case MarkerShape::Triangle: {
        const double r = radius * 1.3;
        const std::array<QPointF, 3> corners = {at + QPointF(0, -r), at + QPointF(r, r * 0.75),
                                                at + QPointF(-r, r * 0.75)};
        p.drawPolygon(corners.data(), static_cast<int>(corners.size()));
        return;
    }
    }
}

// Paints one plot on a painter that is already active. It keeps references to the painter, the
// context and the results, so all of them must outlive it; it is meant for a single Draw(), since
// the labels already placed are remembered.
class Painter {
public:
    Painter(QPainter& p, const RunContext& context, const std::vector<ModuleResult>& modules,
            const std::vector<Summary>& summaries)
        : p_(p), context_(context), modules_(modules), summaries_(summaries),
          layout_(LayOutSeries(context, modules)), counts_{layout_.CountLow, layout_.CountHigh,
                                                           layout_.CountStep},
          t_end_(layout_.TimeEnd), series_(Rect(layout_.Series)),
          histogram_(series_.right() + Gap, series_.top(), HistogramWidth, series_.height()) {}

    void Draw() {
        // The order is the stacking order: the background, the bands, the grid with its labels,
        // the points and bars, and the frames over their edges. CountAxis() also leaves its 13
        // pixel font set, which the time axis, the off-scale labels, the histogram and the legend
        // measure and draw with.
        p_.setRenderHint(QPainter::Antialiasing);
        p_.fillRect(QRectF(0, 0, Width, Height), Qt::white);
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
    }

private:
    // Pixels grow downwards, so the lowest count sits at the bottom edge. On a scale of 999 to
    // 1001, a count of 1000 lands halfway, at y 326. LayOutSeries places the markers with the same
    // formula; both must agree, or points drift off the grid and the band.
    double Y(double words) const {
        return series_.bottom() -
               (words - counts_.Low) / (counts_.High - counts_.Low) * series_.height();
    }
    double X(double t) const { return series_.left() + t / t_end_ * series_.width(); }

    void Title() {
        QFont font = p_.font();
        font.setPixelSize(20);
        font.setBold(true);
        p_.setFont(font);
        p_.setPen(Qt::black);
        std::string slot_list;
        for (const ModuleResult& m : modules_) {
            slot_list += (slot_list.empty() ? "" : ", ") + std::to_string(m.Slot);
        }
        // The sync type's value is the index into the captions, so the table has to keep the order
        // of the enumeration.
        const std::string sync =
            context_.SyncType
                ? std::string(SyncTypeCaptions[static_cast<std::size_t>(*context_.SyncType)])
                : "sync type as found";
        const std::string title = "Words between mark changes: crate " + context_.Crate +
                                  (modules_.size() > 1 ? ", slots " : ", slot ") + slot_list +
                                  ", " + sync;
        p_.drawText(QPointF(Margin, Margin + 22), QString::fromStdString(title));
        font.setPixelSize(14);
        font.setBold(false);
        p_.setFont(font);
        // Needs at least one summary. The rate text of the first one stands for every module in
        // the plot.
        std::string line = summaries_.front().RateText + ", prescaler " +
                           std::to_string(context_.Prescaler) + ", divider " +
                           std::to_string(context_.Divider) + ", " +
                           DurationText(context_.DurationS);
        if (context_.Expected) {
            line += ", expected " + context_.Expected->Text();
        }
        for (const Summary& s : summaries_) {
            line += (modules_.size() > 1 ? "; slot " + std::to_string(s.Slot) + ": " : "; ") +
                    VerdictName(s.Result);
            // MIN and MAX are printed together on the strength of Min alone, so a summary that has
            // one must have the other.
            if (s.Min) {
                line += ", MIN " + std::to_string(*s.Min) + ", MAX " + std::to_string(*s.Max);
            }
        }
        p_.setPen(QColor(60, 60, 60));
        p_.drawText(QPointF(Margin, Margin + 46), QString::fromStdString(line));
    }

    void Band(const QRectF& area) {
        if (!context_.Expected) {
            return;
        }
        // At least one word wide, so a tolerance of 0 still shows where the count belongs.
        const double half = std::max(0.5, static_cast<double>(context_.Expected->Tolerance));
        // Top and bottom are pushed at least 3 pixels from the centre and then cut at the panel's
        // edges. With a tolerance of 0 on a scale 1000 words high, half a word is only 0.2 pixels,
        // so the band becomes 6 pixels high.
        const double centre = Y(context_.Expected->Words);
        const double top = std::max(
            area.top(), std::min(Y(context_.Expected->Words + half), centre - MinBandHalf));
        const double bottom = std::min(
            area.bottom(), std::max(Y(context_.Expected->Words - half), centre + MinBandHalf));
        p_.fillRect(QRectF(area.left(), top, area.width(), bottom - top), BandColour);
        p_.setPen(QPen(BandEdge, 1, Qt::DashLine));
        p_.drawLine(QPointF(area.left(), top), QPointF(area.right(), top));
        p_.drawLine(QPointF(area.left(), bottom), QPointF(area.right(), bottom));
    }

    void CountAxis() {
        QFont font = p_.font();
        font.setPixelSize(13);
        p_.setFont(font);
        const QFontMetrics metrics(font);
        // Adding the step repeatedly gathers rounding errors; the extra half step keeps the
        // topmost line from being lost to them.
        for (double v = counts_.Low; v <= counts_.High + counts_.Step / 2; v += counts_.Step) {
            const double y = Y(v);
            p_.setPen(QPen(GridColour, 1));
            p_.drawLine(QPointF(series_.left(), y), QPointF(series_.right(), y));
            p_.drawLine(QPointF(histogram_.left(), y), QPointF(histogram_.right(), y));
            const QString text = Number(v, counts_.Step);
            p_.setPen(Qt::black);
            // Labels end 8 pixels left of the panel, whatever their width, and about half the
            // ascent below the line centres the digits on it.
            p_.drawText(QPointF(series_.left() - 8 - metrics.horizontalAdvance(text),
                                y + metrics.ascent() / 2.0 - 1),
                        text);
        }
        // The shift and the rotation apply to everything drawn afterwards, so they are undone as
        // soon as the caption is written.
        p_.save();
        p_.translate(Margin + 12, series_.center().y());
        p_.rotate(-90);
        const QString caption = "words between mark changes";
        p_.drawText(QPointF(-metrics.horizontalAdvance(caption) / 2.0, 0), caption);
        p_.restore();
    }

    void TimeAxis() {
        const QFontMetrics metrics(p_.font());
        const double step = NiceStep(0, t_end_, 8);
        // The small allowance admits a last line that rounding has put a hair beyond the end of
        // the axis.
        for (double t = 0; t <= t_end_ + step / 1000; t += step) {
            const double x = X(t);
            p_.setPen(QPen(GridColour, 1));
            p_.drawLine(QPointF(x, series_.top()), QPointF(x, series_.bottom()));
            const QString text = Number(t, step);
            p_.setPen(Qt::black);
            p_.drawText(QPointF(x - metrics.horizontalAdvance(text) / 2.0,
                                series_.bottom() + 6 + metrics.ascent()),
                        text);
        }
        const QString caption = "time since the module's first word (s)";
        p_.drawText(QPointF(series_.center().x() - metrics.horizontalAdvance(caption) / 2.0,
                            series_.bottom() + 8 + 2 * metrics.height()),
                    caption);
        const QString hist = "counted changes";
        p_.drawText(QPointF(histogram_.center().x() - metrics.horizontalAdvance(hist) / 2.0,
                            histogram_.bottom() + 8 + 2 * metrics.height()),
                    hist);
    }

    void Points() {
        // The clip holds lines and markers inside the panel; restoring removes it again before the
        // histogram is drawn outside that area.
        p_.save();
        p_.setClipRect(series_);
        for (std::size_t i = 0; i < modules_.size(); ++i) {
            const QColor colour = ModuleColours[i % ModuleColours.size()];
            QPainterPath line;
            bool started = false;
            for (const PlacedMarker& m : layout_.Markers[i]) {
                // Left-out changes are not joined to the line: one beyond the scale was moved to
                // the edge, and a line to it would show a count that never occurred.
                if (m.Kind == MarkerKind::LeftOut) {
                    continue;
                }
                const QPointF at(m.X, m.Y);
                // The first point has to open the path, as a path that begins with a line starts
                // at the picture's corner.
                started ? line.lineTo(at) : line.moveTo(at);
                started = true;
            }
            QColor faint = colour;
            faint.setAlpha(90);
            p_.setPen(QPen(faint, 1.2));
            p_.setBrush(Qt::NoBrush);
            p_.drawPath(line);
            // Markers come after their own module's line and so lie on top of it; later modules
            // are drawn over earlier ones.
            for (const PlacedMarker& m : layout_.Markers[i]) {
                Marker(m, colour);
            }
        }
        p_.restore();
    }

    void Marker(const PlacedMarker& m, const QColor& colour) {
        const QPointF at(m.X, m.Y);
        // Tested before the kind, because the position of such a marker is not its count: it needs
        // the arrow and the number to be read correctly.
        if (m.OffScale != Beyond::None) {
            OffScale(m);
            return;
        }
        switch (m.Kind) {
        case MarkerKind::Counted:
            p_.setPen(m.Filled ? QPen(colour.darker(130), 1) : QPen(colour, OutlinePen));
            p_.setBrush(m.Filled ? QBrush(colour) : QBrush(Qt::NoBrush));
            DrawShape(p_, at, m.Radius, m.Shape);
            return;
        case MarkerKind::Outside:
            if (m.Filled) {
                p_.setPen(QPen(QColor(200, 0, 0), 1));
                p_.setBrush(QColor(230, 40, 40));
                DrawShape(p_, at, m.Radius, m.Shape);
                return;
            }
            // The outline keeps the module's colour; the red sits inside every ring.
            p_.setPen(QPen(colour, OutlinePen));
            p_.setBrush(Qt::NoBrush);
            DrawShape(p_, at, m.Radius, m.Shape);
            p_.setPen(Qt::NoPen);
            p_.setBrush(QColor(230, 40, 40));
            // A radius of 1.5 stays clear of the smallest ring, whose inner edge is at 2.6 less
            // half the pen, or 1.95.
            p_.drawEllipse(at, OutlineRadius - 1.1, OutlineRadius - 1.1);
            return;
        case MarkerKind::LeftOut:
            p_.setPen(QPen(SkippedColour, m.Filled ? 1.2 : OutlinePen));
            p_.setBrush(Qt::NoBrush);
            DrawShape(p_, at, m.Radius, m.Shape);
            return;
        }
    }

    // The module's left-out marker at the edge, an arrowhead from it to where the count lies
    // and the count beside it (unless another count's label is there already).
    void OffScale(const PlacedMarker& m) {
        const QPointF at(m.X, m.Y);
        p_.setPen(QPen(SkippedColour, m.Filled ? 1.2 : OutlinePen));
        p_.setBrush(Qt::NoBrush);
        DrawShape(p_, at, m.Radius, m.Shape);
        // One sign serves both edges: each arrow tip lies 1 pixel inside the frame and its base 4
        // pixels inside. At the bottom edge of 544 that is 543 and 540, just below a lone module's
        // marker, which is centred at 534.4 and reaches to 539.
        const double down = m.OffScale == Beyond::Below ? 1 : -1;
        const double edge = m.OffScale == Beyond::Below ? series_.bottom() : series_.top();
        const std::array<QPointF, 3> arrow = {
            QPointF(m.X, edge - down), QPointF(m.X - ArrowLength, edge - down * ArrowLength),
            QPointF(m.X + ArrowLength, edge - down * ArrowLength)};
        p_.setPen(Qt::NoPen);
        p_.setBrush(SkippedColour.darker(120));
        p_.drawPolygon(arrow.data(), static_cast<int>(arrow.size()));
        const QFontMetrics metrics(p_.font());
        const QString text = QString::number(m.Words);
        const QRectF label(m.X + MarkerReach(m) + 3, m.Y - metrics.ascent() / 2.0 - 1,
                           metrics.horizontalAdvance(text), metrics.height());
        // The first label drawn keeps its place, across modules too. A later one that would
        // overlap it is left out, while its marker and arrow stay.
        if (std::any_of(labels_.begin(), labels_.end(),
                        [&](const QRectF& taken) { return taken.intersects(label); })) {
            return;
        }
        labels_.push_back(label);
        p_.setPen(QColor(90, 90, 90));
        p_.drawText(QPointF(label.left(), m.Y + metrics.ascent() / 2.0 - 1), text);
    }

    void Histogram() {
        // About 40 bins over the scale: single words when the counts lie close together.
        const auto bin = static_cast<std::int64_t>(
            std::max(1.0, std::ceil(NiceStep(counts_.Low, counts_.High, HistogramBins))));
        // One map per module, from the first word count of a bin to the changes in it. The
        // summaries index into it, so there may be no more of them than modules, and in the same
        // order, or bars take another module's colour.
        std::vector<std::map<std::int64_t, std::int32_t>> bins(modules_.size());
        std::int32_t most = 0;
        for (std::size_t i = 0; i < summaries_.size(); ++i) {
            for (const auto& [value, count] : summaries_[i].Histogram) {
                // Rounded down to a multiple of the bin: with bins of 50 words, 1234 falls into
                // the bin that starts at 1200.
                const std::int64_t key =
                    static_cast<std::int64_t>(std::floor(static_cast<double>(value) / bin)) * bin;
                // A bin gathers several values, so the maximum is taken from the running sum; it
                // is the length all bars are measured against.
                most = std::max(most, bins[i][key] += count);
            }
        }
        // Without a counted change there are no bars, and the lengths below would divide by zero.
        if (most == 0) {
            return;
        }
        // The difference of two positions is the height of one bin. On a scale 1000 words high, a
        // bin of 50 is 21.8 pixels, so its bars are 17.4 thick and leave a gap to the next bin.
        const double bin_pixels = Y(0) - Y(static_cast<double>(bin));
        const double thickness = std::clamp(bin_pixels * 0.8, MinBar, MaxBar);
        const QFontMetrics metrics(p_.font());
        // The 40 pixels kept free on the right hold the number beside the longest bar.
        const double band = histogram_.width() - 40;
        const double slice = thickness / static_cast<double>(modules_.size());
        std::vector<double> label_at; // label positions taken, so that labels never overlap
        for (std::size_t i = 0; i < bins.size(); ++i) {
            const QColor colour = ModuleColours[i % ModuleColours.size()];
            for (const auto& [key, count] : bins[i]) {
                // The middle of the whole words in the bin: 1200 with a width of 50 covers 1200 to
                // 1249, centred at 1224.5. A bin of one word is centred on that word.
                const double mid = Y(static_cast<double>(key) + static_cast<double>(bin - 1) / 2);
                // The modules share the bin's thickness from top to bottom: two of them at 22
                // pixels get 11 each, the first one above.
                const double y = mid - thickness / 2 + slice * static_cast<double>(i);
                const double length = band * count / most;
                p_.setPen(Qt::NoPen);
                p_.setBrush(colour);
                p_.drawRect(QRectF(histogram_.left(), y, length, std::max(2.0, slice)));
                const double label_y = y + slice / 2;
                // A number closer than one text height to an earlier one is left out, whichever
                // module that belongs to; its bar is still drawn.
                const bool free = std::none_of(label_at.begin(), label_at.end(), [&](double at) {
                    return std::fabs(at - label_y) < metrics.height();
                });
                if (free) {
                    label_at.push_back(label_y);
                    p_.setPen(Qt::black);
                    p_.drawText(QPointF(histogram_.left() + length + 4,
                                        label_y + metrics.ascent() / 2.0 - 1),
                                QString::number(count));
                }
            }
        }
    }

    void Frame(const QRectF& area) {
        p_.setPen(QPen(QColor(90, 90, 90), 1));
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(area);
    }

    void Legend() {
        const QFontMetrics metrics(p_.font());
        // Above the panel, where no point can lie under it.
        double x = series_.left();
        const double y = series_.top() - 10 - metrics.ascent();
        // Draws one sample with its text and moves x past both, so the entries must be called in
        // the order they appear from left to right.
        const auto entry = [&](const QColor& fill, bool hollow, const QString& text,
                               const PlacedMarker& style) {
            const QPointF at(x + 4, y + metrics.ascent() / 2.0);
            if (hollow || !style.Filled) {
                p_.setPen(QPen(hollow ? SkippedColour : fill, OutlinePen));
                p_.setBrush(Qt::NoBrush);
            } else {
                p_.setPen(QPen(fill.darker(130), 1.2));
                p_.setBrush(fill);
            }
            // Outlines are shown at their real size, since size is what tells the modules apart; a
            // dot can be smaller, as only its colour matters.
            const double radius = style.Filled ? 3.6 : style.Radius;
            DrawShape(p_, at, radius, style.Shape);
            const double room = std::max(8.0, radius + 4);
            p_.setPen(Qt::black);
            p_.drawText(QPointF(x + room + 4, y + metrics.ascent()), text);
            x += room + 4 + metrics.horizontalAdvance(text) + 18;
        };
        for (std::size_t i = 0; i < modules_.size(); ++i) {
            entry(ModuleColours[i % ModuleColours.size()], false,
                  QString::fromStdString("slot " + std::to_string(modules_[i].Slot)),
                  Style(i, modules_.size()));
        }
        // The empty colour is never used, because a hollow entry takes the grey of the left-out
        // markers.
        entry(QColor(), true,
              QString::fromStdString("left out (first " + std::to_string(context_.Skip) + ")"),
              Style(0, 1));
        if (context_.Expected) {
            p_.fillRect(QRectF(x, y, 14, metrics.ascent()), BandColour);
            p_.setPen(Qt::black);
            p_.drawText(QPointF(x + 18, y + metrics.ascent()),
                        QString::fromStdString("expected " + context_.Expected->Text()));
        }
    }

    QPainter& p_;
    const RunContext& context_;
    const std::vector<ModuleResult>& modules_;
    const std::vector<Summary>& summaries_;
    // Has to stay ahead of the scale, the end time and the panels: members are initialised in the
    // order of their declaration, and those are computed from it.
    SeriesLayout layout_;
    std::vector<QRectF> labels_; // off-scale counts' labels drawn so far
    Scale counts_;
    double t_end_ = 0;
    QRectF series_;
    QRectF histogram_;
};

} // namespace

// Works out the geometry alone, without a painter. The result holds one list of markers per
// module, in the order of the modules and of their changes.
SeriesLayout LayOutSeries(const RunContext& context, const std::vector<ModuleResult>& modules) {
    SeriesLayout layout;
    const Scale counts = CountScale(modules, context);
    layout.CountLow = counts.Low;
    layout.CountHigh = counts.High;
    layout.CountStep = counts.Step;
    double t_end = 0;
    for (const ModuleResult& m : modules) {
        for (const ChangeRecord& c : m.Changes) {
            t_end = std::max(t_end, c.T);
        }
    }
    // At least one second, so that a run without changes or duration still has an axis and no
    // position is divided by zero.
    t_end = std::max({t_end, context.DurationS, 1.0});
    // The axis ends on a whole step, so the last point never sits on the frame.
    const double step = NiceStep(0, t_end, 8);
    // The extra 1 % matters when the end is itself a whole step: with a last change at 10 s and a
    // step of 2, 10.1 rounds up to 12 instead of stopping at 10.
    layout.TimeEnd = std::ceil(t_end * 1.01 / step) * step;
    const double top = Margin + TitleHeight;
    const double bottom = Height - Margin - AxisBottom;
    layout.Series = {Margin + AxisLeft, top, Width - 2.0 * Margin - AxisLeft - Gap - HistogramWidth,
                     bottom - top};

    const PlotRect& area = layout.Series;
    const auto y_of = [&](double words) {
        return area.Bottom() - (words - counts.Low) / (counts.High - counts.Low) * area.Height;
    };
    // Off-scale markers of every module on one line, so that equal counts stay rings.
    double inset = 0;
    // Room for the largest marker in use, the arrow and one pixel between them: 4.6 + 4 + 1 = 9.6
    // for a single module, 9.8 for two.
    for (std::size_t i = 0; i < modules.size(); ++i) {
        inset = std::max(inset, MarkerReach(Style(i, modules.size())) + ArrowLength + 1);
    }
    for (std::size_t i = 0; i < modules.size(); ++i) {
        // Added even for a module without changes, because Points() looks the lists up by the
        // module's index.
        std::vector<PlacedMarker>& placed = layout.Markers.emplace_back();
        for (const ChangeRecord& c : modules[i].Changes) {
            PlacedMarker m = Style(i, modules.size());
            m.Words = c.Words;
            m.X = area.Left + c.T / layout.TimeEnd * area.Width;
            m.Y = y_of(c.Words);
            // Being left out comes first: such a change is never marked as outside the band,
            // however far off its count is. Without an expected count, no change is.
            m.Kind = !c.Counted                                              ? MarkerKind::LeftOut
                     : context.Expected && !context.Expected->Holds(c.Words) ? MarkerKind::Outside
                                                                             : MarkerKind::Counted;
            // Only a left-out count can lie beyond: the scale spans every counted one.
            if (m.Y > area.Bottom() || m.Y < area.Top) {
                // Y grows downwards, so a position past the bottom edge is a count below the
                // scale. Words keeps the true count, which the painter writes beside the moved
                // marker.
                m.OffScale = m.Y > area.Bottom() ? Beyond::Below : Beyond::Above;
                m.Y = m.OffScale == Beyond::Below ? area.Bottom() - inset : area.Top + inset;
                // The first change comes a moment after the start: keep it off the frame.
                m.X = std::clamp(m.X, area.Left + inset, area.Left + area.Width - inset);
            }
            placed.push_back(m);
        }
    }
    return layout;
}

void WritePlot(const std::string& path, const RunContext& context,
               const std::vector<ModuleResult>& modules, const std::vector<Summary>& summaries) {
    EnsureGuiApplication();
    const QString file = QString::fromStdString(path);
    // Only the ending .svg, in upper or lower case, selects SVG; every other name gets a PNG,
    // whatever its ending says.
    if (EndsWith(Lower(path), ".svg")) {
        QSvgGenerator svg;
        svg.setFileName(file);
        svg.setSize(QSize(Width, Height));
        // The same size as the picture, so that one drawing unit is one pixel and both formats
        // share all positions.
        svg.setViewBox(QRect(0, 0, Width, Height));
        svg.setTitle("ltr11-synch-check");
        QPainter painter;
        if (!painter.begin(&svg)) {
            throw std::runtime_error("cannot write the plot to " + path);
        }
        Painter(painter, context, modules, summaries).Draw();
        painter.end();
        return;
    }
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    {
        // The block ends the painter before the image is saved, so that all drawing has reached
        // the image by then.
        QPainter painter(&image);
        Painter(painter, context, modules, summaries).Draw();
    }
    if (!image.save(file, "PNG")) {
        throw std::runtime_error("cannot write the plot to " + path);
    }
}

} // namespace check
