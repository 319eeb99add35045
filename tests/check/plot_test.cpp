// The plot on made-up runs: where each change is drawn, that equal counts of several modules
// stay apart on the page, that a left-out count beyond the scale is drawn at its edge rather than
// cut away; the primitives every renderer paints, the SVG written from them and the files.
#include "plot/plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "plot/plotfile.h"
#include "plot/plotsvg.h"
#include "report/numbertext.h"
#include "system/filepath.h"

namespace check {
namespace {

// The changes of one module at 3125 Hz: (words, counted) in their order.
ModuleResult Module(std::int32_t slot, const std::vector<std::pair<std::int32_t, bool>>& changes) {
    ModuleResult m;
    m.Slot = slot;
    m.Channels = 1;
    m.RateHz = 3125;
    std::int64_t words = 0;
    for (const auto& [period, counted] : changes) {
        words += period;
        m.Changes.push_back({static_cast<double>(words) / 3125, 0, 0, period, counted, words});
    }
    return m;
}

// The first change is the run's partial interval, far below the scale; the second a long one
// left out too, far above it.
std::string Number(double v) {
    return FixedText(v, 0);
}

const std::vector<std::pair<std::int32_t, bool>> RunChanges = {
    {40, false},  {9000, false}, {3124, false}, {3125, true},
    {3126, true}, {3125, true},  {3300, true},  {3125, true}};

RunContext Context() {
    RunContext c;
    c.Crate = "PLOT01";
    c.Skip = 3;
    c.DurationS = 10;
    c.Expected = Expectation{3125, 1};
    return c;
}

// What a reader could not tell apart: two markers on one spot whose outlines lie on each other,
// or a filled one over an earlier one no larger. A ring's pen is 1.3 px; rings closer than that
// run into one.
bool Hides(const PlacedMarker& later, const PlacedMarker& earlier) {
    if (std::fabs(later.X - earlier.X) > 0.5 || std::fabs(later.Y - earlier.Y) > 0.5 ||
        later.Shape != earlier.Shape) {
        return false;
    }
    if (later.Filled) {
        return later.Radius >= earlier.Radius;
    }
    return std::fabs(later.Radius - earlier.Radius) < 1.5;
}

TEST(PlotLayout, EqualCountsOfSeveralModulesStayVisibleAsMarkersOfTheirOwn) {
    for (const std::size_t n : {2u, 4u, 6u, 16u}) {
        std::vector<ModuleResult> modules;
        for (std::size_t i = 0; i < n; ++i) {
            modules.push_back(Module(static_cast<std::int32_t>(i + 1), RunChanges));
        }
        const SeriesLayout layout = LayOutSeries(Context(), modules);
        ASSERT_EQ(layout.Markers.size(), n);
        for (std::size_t c = 0; c < RunChanges.size(); ++c) {
            for (std::size_t i = 0; i < n; ++i) {
                const PlacedMarker& earlier = layout.Markers[i][c];
                for (std::size_t j = i + 1; j < n; ++j) {
                    const PlacedMarker& later = layout.Markers[j][c];
                    // The same count on the same spot: only the markers tell them apart.
                    EXPECT_DOUBLE_EQ(later.Y, earlier.Y);
                    EXPECT_FALSE(Hides(later, earlier))
                        << n << " modules, change " << c << ": module " << j << " over " << i;
                }
            }
        }
    }
    // One module keeps its filled dots.
    const SeriesLayout one = LayOutSeries(Context(), {Module(2, RunChanges)});
    for (const PlacedMarker& m : one.Markers[0]) {
        EXPECT_TRUE(m.Filled);
    }
}

TEST(PlotLayout, ALeftOutCountBeyondTheScaleSitsAtTheEdgeItLiesBeyond) {
    for (const std::size_t n : {1u, 3u}) {
        std::vector<ModuleResult> modules;
        for (std::size_t i = 0; i < n; ++i) {
            modules.push_back(Module(static_cast<std::int32_t>(i + 1), RunChanges));
        }
        const SeriesLayout layout = LayOutSeries(Context(), modules);
        const PlotRect& area = layout.Series;
        // The scale is the counted values' and the band's: the left-out extremes do not squash
        // it.
        EXPECT_GT(layout.CountLow, 2000);
        EXPECT_LT(layout.CountHigh, 4000);
        for (std::size_t i = 0; i < n; ++i) {
            const std::vector<PlacedMarker>& m = layout.Markers[i];
            const double reach = m[0].Radius * 1.3; // the largest shape's
            EXPECT_EQ(m[0].OffScale, Beyond::Below);
            EXPECT_EQ(m[0].Kind, MarkerKind::LeftOut);
            EXPECT_EQ(m[0].Words, 40);
            EXPECT_LE(m[0].Y + reach, area.Bottom());
            EXPECT_GT(m[0].Y, area.Bottom() - 20);
            // At 13 ms into the run it would straddle the frame; it is drawn just inside.
            EXPECT_GE(m[0].X - reach, area.Left);
            EXPECT_EQ(m[1].OffScale, Beyond::Above);
            EXPECT_GE(m[1].Y - reach, area.Top);
            EXPECT_LT(m[1].Y, area.Top + 20);
            // Within the scale, left out or counted: where its count is.
            const double per_word = area.Height / (layout.CountHigh - layout.CountLow);
            EXPECT_EQ(m[2].OffScale, Beyond::None);
            EXPECT_NEAR(m[2].Y, area.Bottom() - (3124 - layout.CountLow) * per_word, 1e-9);
            EXPECT_NEAR(m[3].Y - m[4].Y, per_word, 1e-9);
            EXPECT_EQ(m[3].Kind, MarkerKind::Counted);
            EXPECT_EQ(m[6].Kind, MarkerKind::Outside);
            for (std::size_t c = 2; c < m.size(); ++c) {
                EXPECT_EQ(m[c].OffScale, Beyond::None) << c;
            }
            // Every module's off-scale marker on one spot, so that they stay rings.
            EXPECT_DOUBLE_EQ(m[0].Y, layout.Markers[0][0].Y);
        }
    }
}

template <typename T>
std::vector<T> ItemsOf(const Drawing& drawing) {
    std::vector<T> items;
    for (const Primitive& item : drawing.Items) {
        if (const T* p = std::get_if<T>(&item)) {
            items.push_back(*p);
        }
    }
    return items;
}

const TextPrimitive* FindText(const std::vector<TextPrimitive>& texts, const std::string& text) {
    for (const TextPrimitive& t : texts) {
        if (t.Text == text) {
            return &t;
        }
    }
    return nullptr;
}

// What every renderer paints: the markers where the layout put them, in their colours, and the
// texts a reader needs, beside what they belong to.
TEST(PlotDrawing, PrimitivesOfAFixedRun) {
    const std::vector<ModuleResult> modules = {Module(2, RunChanges)};
    const std::vector<Summary> summaries = {Summarise(modules[0], Context().Expected, 3, 10)};
    const Drawing drawing = DrawPlot(Context(), modules, summaries);
    const SeriesLayout layout = LayOutSeries(Context(), modules);
    EXPECT_EQ(drawing.Width, 1200);
    EXPECT_EQ(drawing.Height, 620);

    const auto texts = ItemsOf<TextPrimitive>(drawing);
    const auto title = std::find_if(texts.begin(), texts.end(), [](const TextPrimitive& t) {
        return t.Bold && t.Text.find("crate PLOT01, slot 2") != std::string::npos;
    });
    ASSERT_NE(title, texts.end());
    // The off-scale counts' values stand right of their markers, on their line.
    for (const std::size_t c : {0u, 1u}) {
        const PlacedMarker& m = layout.Markers[0][c];
        const TextPrimitive* label = FindText(texts, std::to_string(m.Words));
        ASSERT_NE(label, nullptr) << m.Words;
        EXPECT_GT(label->At.X, m.X + m.Radius);
        EXPECT_LT(label->At.X, m.X + 20);
        EXPECT_NEAR(label->At.Y, m.Y, label->Size);
    }
    // The count labels end left of the panel, so that they never run into it.
    const TextPrimitive* low = FindText(texts, Number(layout.CountLow));
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(low->Anchor, TextAnchor::End);
    EXPECT_LT(low->At.X, layout.Series.Left);
    const TextPrimitive* caption = FindText(texts, "words between mark changes");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->Rotation, -90);
    // Five counted changes lie within the scale, one of them outside the band: six markers
    // beyond the three left out, each at the layout's spot, the one outside in red.
    const auto markers = ItemsOf<MarkerPrimitive>(drawing);
    for (const PlacedMarker& m : layout.Markers[0]) {
        const auto at = std::find_if(markers.begin(), markers.end(), [&](const MarkerPrimitive& p) {
            return p.At == Point{m.X, m.Y} && p.Radius == m.Radius;
        });
        ASSERT_NE(at, markers.end()) << m.Words;
        switch (m.Kind) {
        case MarkerKind::Counted:
            EXPECT_EQ(at->Pen.Fill, (Colour{31, 119, 180})) << m.Words;
            break;
        case MarkerKind::Outside:
            EXPECT_EQ(at->Pen.Fill, (Colour{230, 40, 40})) << m.Words;
            break;
        case MarkerKind::LeftOut:
            EXPECT_FALSE(at->Pen.Fill) << m.Words;
            break;
        }
    }
    // The band of 3125±1 across the panel, translucent, so that the grid shows through.
    const auto rects = ItemsOf<RectPrimitive>(drawing);
    const auto band = std::find_if(rects.begin(), rects.end(), [&](const RectPrimitive& r) {
        return r.Left == layout.Series.Left && r.Width == layout.Series.Width && r.Pen.Fill &&
               r.Pen.Fill->A < 255;
    });
    ASSERT_NE(band, rects.end());
    const double per_word = layout.Series.Height / (layout.CountHigh - layout.CountLow);
    // Centred on the expected count; a band thinner than 6 px is widened to stay visible.
    EXPECT_NEAR(band->Height, std::max(2 * per_word, 6.0), 1e-9);
    EXPECT_NEAR(band->Top + band->Height / 2,
                layout.Series.Bottom() - (3125 - layout.CountLow) * per_word, 1e-9);
}

TEST(PlotDrawing, AServersCrateSerialReachesTheSvgAsText) {
    const std::vector<ModuleResult> modules = {Module(2, RunChanges)};
    const std::vector<Summary> summaries = {Summarise(modules[0], Context().Expected, 3, 10)};
    RunContext context = Context();
    context.Crate = "<A&B>\"\x01";
    const std::string svg = SvgDocument(DrawPlot(context, modules, summaries));
    EXPECT_NE(svg.find("crate &lt;A&amp;B&gt;&quot;\xEF\xBF\xBD, slot 2"), std::string::npos);
    EXPECT_EQ(svg.find("<A&B>"), std::string::npos);
    EXPECT_NE(svg.find(">40</text>"), std::string::npos);
    EXPECT_NE(svg.find(">9000</text>"), std::string::npos);
}

TEST(PlotSvg, TextIsEscapedAndWhatXmlCannotCarryReplaced) {
    const std::string Replacement = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain 3125", "plain 3125"},
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&apos;"},
        {"&amp;", "&amp;amp;"},
        {"3125\xC2\xB1"
         "1 \xD0\xBA\xD1\x80",
         "3125\xC2\xB1"
         "1 \xD0\xBA\xD1\x80"}, // kept as is
        {"tab\tline\n", "tab\tline\n"},
        {std::string("nul\0x", 5), "nul" + Replacement + "x"},
        {"bell\x07", "bell" + Replacement},
        {"cut \xD0", "cut " + Replacement},                        // a sequence the end cuts short
        {"\xC0\xAF", Replacement + Replacement},                   // overlong '/'
        {"\xED\xA0\x80", Replacement + Replacement + Replacement}, // a surrogate
        {"\xEF\xBF\xBE", Replacement + Replacement + Replacement}, // U+FFFE
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xFF", Replacement},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(XmlEscaped(text), escaped) << text;
    }
}

TEST(PlotSvg, EachPrimitiveBecomesItsElement) {
    Drawing d;
    d.Width = 300;
    d.Height = 200;
    Paint dashed;
    dashed.Stroke = Colour{1, 2, 3, 51};
    dashed.StrokeWidth = 1.5;
    dashed.Dashed = true;
    Paint filled;
    filled.Fill = Colour{255, 0, 16};
    d.Items = {LinePrimitive{{1, 2}, {3.25, 4.5}, dashed},
               RectPrimitive{10, 20, 30, 40, filled},
               PolylinePrimitive{{{0, 0}, {1, 1}, {2, 0.5}}, dashed},
               MarkerPrimitive{{50, 60}, 4, MarkerShape::Circle, filled},
               MarkerPrimitive{{50, 60}, 4, MarkerShape::Square, filled},
               MarkerPrimitive{{50, 60}, 10, MarkerShape::Diamond, filled},
               TextPrimitive{{5, 6}, "x<y", 13, true, TextAnchor::End, Colour{}, -90}};
    const std::string svg = SvgDocument(d);
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
    EXPECT_NE(svg.find("width=\"300\" height=\"200\" viewBox=\"0 0 300 200\""), std::string::npos);
    const std::vector<std::string> elements = {
        "<rect x=\"0\" y=\"0\" width=\"300\" height=\"200\" fill=\"#ffffff\"/>",
        "<line x1=\"1\" y1=\"2\" x2=\"3.25\" y2=\"4.5\" fill=\"none\" stroke=\"#010203\" "
        "stroke-width=\"1.5\" stroke-opacity=\"0.2\" stroke-dasharray=\"6 3\"/>",
        "<rect x=\"10\" y=\"20\" width=\"30\" height=\"40\" fill=\"#ff0010\"/>",
        "<polyline points=\"0,0 1,1 2,0.5\" fill=\"none\"",
        "<circle cx=\"50\" cy=\"60\" r=\"4\" fill=\"#ff0010\"/>",
        "<rect x=\"46\" y=\"56\" width=\"8\" height=\"8\" fill=\"#ff0010\"/>",
        "<polygon points=\"50,47 63,60 50,73 37,60\" fill=\"#ff0010\"/>",
        "<text x=\"5\" y=\"6\" font-family=\"sans-serif\" font-size=\"13\" font-weight=\"bold\" "
        "text-anchor=\"end\" fill=\"#000000\" transform=\"rotate(-90 5 6)\">x&lt;y</text>",
    };
    std::size_t at = 0;
    for (const std::string& element : elements) {
        const std::size_t found = svg.find(element, at);
        ASSERT_NE(found, std::string::npos) << element << "\n" << svg;
        at = found + element.size(); // in painting order
    }
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

// The same drawing on every platform: the SVG of a fixed run of five modules (every marker kind,
// two shapes) is the one recorded from a Linux build. A difference is either a platform's
// arithmetic or text handling showing through, or a change to the picture; after a deliberate
// change, write the new document with PLOT_RECORD=1 in the environment and look at it before
// committing it.
TEST(PlotDrawing, AFixedRunIsTheRecordedDrawing) {
    std::vector<ModuleResult> modules;
    std::vector<Summary> summaries;
    for (std::int32_t slot : {1, 2, 3, 5, 16}) {
        modules.push_back(Module(slot, RunChanges));
        summaries.push_back(Summarise(modules.back(), Context().Expected, 3, 10));
    }
    RunContext context = Context();
    context.Crate = "PLOT<01> \xD0\xBA"; // escaped markup and a letter beyond ASCII
    const std::string svg = SvgDocument(DrawPlot(context, modules, summaries));
    const std::filesystem::path recorded = PathFromUtf8(PLOT_RECORDED_SVG);
    if (const char* record = std::getenv("PLOT_RECORD"); record != nullptr && *record == '1') {
        std::ofstream(recorded, std::ios::binary) << svg;
    }
    std::ifstream file(recorded, std::ios::binary);
    ASSERT_TRUE(file) << recorded;
    const std::string expected((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    EXPECT_EQ(svg, expected);
}

// A folder of the system's temporary one, removed with what is in it.
class PlotFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        dir_ = std::filesystem::temp_directory_path() /
               ("synch-check-plot-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(dir_, error);
    }
    std::filesystem::path dir_;
};

std::string Content(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return v;
}

// The files the program writes, under a name with letters beyond ASCII (which must reach the
// system as they are), and nothing else left beside them.
TEST_F(PlotFolder, PngAndSvgFilesAreCompleteImages) {
    const std::vector<ModuleResult> modules = {Module(2, RunChanges), Module(7, RunChanges)};
    const std::vector<Summary> summaries = {Summarise(modules[0], Context().Expected, 3, 10),
                                            Summarise(modules[1], Context().Expected, 3, 10)};
    const std::string folder = reinterpret_cast<const char*>(dir_.u8string().c_str());
    for (const std::string name :
         {"\xD0\xB7\xD0\xB0\xD0\xBF\xD1\x83\xD1\x81\xD0\xBA.png", "run \xC3\xA9t\xC3\xA9.SVG"}) {
        const std::string path = folder + "/" + name;
        EXPECT_EQ(PlotPathProblem(path), std::nullopt) << path;
        WritePlotFile(path, Context(), modules, summaries);
        const std::string content = Content(PathFromUtf8(path));
        if (name.find(".png") != std::string::npos) {
            ASSERT_GT(content.size(), 33u);
            EXPECT_EQ(content.substr(0, 8), "\x89PNG\r\n\x1a\n");
            EXPECT_EQ(content.substr(12, 4), "IHDR");
            EXPECT_EQ(BigEndian(content, 16), 1200u);
            EXPECT_EQ(BigEndian(content, 20), 620u);
            EXPECT_EQ(content.substr(content.size() - 8, 4), "IEND");
            EXPECT_GT(content.size(), 10000u); // painted, not blank
        } else {
            EXPECT_EQ(content.rfind("<?xml", 0), 0u);
            EXPECT_NE(content.find("slots 2, 7"), std::string::npos);
            EXPECT_EQ(content.substr(content.size() - 7), "</svg>\n");
        }
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        names.push_back(reinterpret_cast<const char*>(entry.path().filename().u8string().c_str()));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"run \xC3\xA9t\xC3\xA9.SVG",
                                        "\xD0\xB7\xD0\xB0\xD0\xBF\xD1\x83\xD1\x81\xD0\xBA.png"}));
}

// A long run's points: one per pixel of the same kind past AllPointsUpTo changes, so the drawing
// does not grow with the run, and still every outlier.
TEST(PlotLayout, ALongRunIsThinnedToOnePointPerPixelKeepingEveryOutlier) {
    std::vector<std::pair<std::int32_t, bool>> changes = {{40, false}};
    for (int i = 1; i < 100000; ++i) {
        changes.emplace_back(i % 997 == 0 ? 3300 : 3125 + i % 2, true);
    }
    RunContext context = Context();
    context.DurationS = 100000;
    const SeriesLayout layout = LayOutSeries(context, {Module(2, changes)});
    const std::vector<PlacedMarker>& placed = layout.Markers.front();
    std::size_t outside = 0;
    std::size_t counted = 0;
    for (const PlacedMarker& m : placed) {
        outside += m.Kind == MarkerKind::Outside ? 1 : 0;
        counted += m.Kind == MarkerKind::Counted ? 1 : 0;
    }
    EXPECT_EQ(outside, 100u) << "every one of the 100 outliers";
    // Two counts a word apart, a pixel apart or on one: at most two a column of the panel.
    EXPECT_LE(counted, 2 * static_cast<std::size_t>(layout.Series.Width + 2));
    EXPECT_GT(counted, static_cast<std::size_t>(layout.Series.Width / 2));
    EXPECT_EQ(placed.front().Kind, MarkerKind::LeftOut);
}

// The system's file calls with one of them failing, as a full disk makes them fail: after
// `writeLimit` bytes, or at the close (which a buffered writer may be the first to see).
class FailingFiles : public FileSystem {
public:
    FailingFiles(std::size_t writeLimit, bool closeFails)
        : real_(SystemFiles()), left_(writeLimit), close_fails_(closeFails) {}
    std::optional<std::string> Create(const std::filesystem::path& path) override {
        return real_->Create(path);
    }
    std::optional<std::string> Write(std::string_view bytes, std::size_t& written) override {
        if (left_ == 0) {
            return "the disk is full";
        }
        const std::size_t n = std::min(left_, bytes.size());
        left_ -= n;
        return real_->Write(bytes.substr(0, n), written);
    }
    std::optional<std::string> Close() override {
        const auto error = real_->Close();
        return close_fails_ ? std::optional<std::string>("the disk is full") : error;
    }
    std::optional<std::string> Replace(const std::filesystem::path& from,
                                       const std::filesystem::path& to) override {
        return real_->Replace(from, to);
    }
    void Remove(const std::filesystem::path& path) override { real_->Remove(path); }

private:
    std::unique_ptr<FileSystem> real_;
    std::size_t left_;
    bool close_fails_;
};

// A write or a close that fails leaves no plot and no partial file, and an earlier plot of
// the same name as it was: on this system's own calls, PNG and SVG alike.
TEST_F(PlotFolder, APlotWhoseWriteFailsIsAbsentAndTheEarlierOneKept) {
    const std::vector<ModuleResult> modules = {Module(2, RunChanges)};
    const std::vector<Summary> summaries = {Summarise(modules[0], Context().Expected, 3, 10)};
    const std::string folder = reinterpret_cast<const char*>(dir_.u8string().c_str());
    struct Case {
        const char* name;
        std::size_t writeLimit;
        bool closeFails;
    };
    for (const Case c : {Case{"write", 4096, false}, Case{"close", SIZE_MAX, true}}) {
        for (const std::string name : {"run.svg", "run.png"}) {
            SCOPED_TRACE(std::string(c.name) + " " + name);
            const std::string path = folder + "/" + name;
            std::ofstream(PathFromUtf8(path), std::ios::binary) << "earlier";
            FailingFiles files(c.writeLimit, c.closeFails);
            try {
                WritePlotFile(path, Context(), modules, summaries, files);
                ADD_FAILURE() << "no failure reported";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()),
                          "cannot write the plot to " + path + ": the disk is full");
            }
            EXPECT_EQ(Content(PathFromUtf8(path)), "earlier");
        }
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        names.push_back(reinterpret_cast<const char*>(entry.path().filename().u8string().c_str()));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"run.png", "run.svg"})) << "no partial file left";
}

} // namespace
} // namespace check
