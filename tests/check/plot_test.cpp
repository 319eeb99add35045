// The plot's series panel on made-up runs: where each change is drawn, that equal counts of
// several modules stay apart on the page, and that a left-out count beyond the scale is drawn at
// its edge rather than cut away.
#include "plot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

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

TEST(PlotLayout, TheDrawingShowsTheCountOfAnOffScaleMarker) {
    char dir_template[] = "/tmp/synch-check-plot-unit-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string path = std::string(dir_template) + "/run.svg";
    const std::vector<ModuleResult> modules = {Module(2, RunChanges)};
    const std::vector<Summary> summaries = {Summarise(modules[0], Context().Expected, 3, 10)};
    WritePlot(path, Context(), modules, summaries);
    std::ifstream file(path);
    const std::string svg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    rmdir(dir_template);
    ASSERT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find(">40</text>"), std::string::npos);
    EXPECT_NE(svg.find(">9000</text>"), std::string::npos);
}

} // namespace
} // namespace check
