// The exporter's series as a scrape shows them, driven the way a module's watch drives them.
#include <gtest/gtest.h>

#include "scrape.h"
#include "watch/metrics.h"

namespace check_test {
namespace {

// MIN and MAX belong to one opening of a module: after a reopen the old figures are gone from
// the scrape until the module counts again, and then start from that count alone; the
// counters carry on, and the opening's time is there for the alerts to wait from.
TEST(Metrics, AReopenDropsMinAndMaxUntilTheNextCountedChange) {
    check::MetricsSettings settings;
    settings.Expect = 625;
    const auto exporter = check::StartMetrics("127.0.0.1:0", settings);
    const std::string where = exporter->Where();
    const auto port = static_cast<std::uint16_t>(std::stoi(where.substr(where.rfind(':') + 1)));
    check::ModuleMetrics& m = exporter->AddModule({"C1", 2, "sec_up", 0.2});
    const char* min = "ltr11_synch_mark_period_min_words";
    const char* max = "ltr11_synch_mark_period_max_words";
    const char* counted = "ltr11_synch_mark_changes_counted_total";

    EXPECT_FALSE(Value(ScrapeMetrics(port), "ltr11_synch_module_opened_timestamp_seconds"))
        << "never opened";
    m.Opened(990);
    m.Up(true);
    for (const auto& [words, low, high] : {std::tuple{620, 620, 620}, {640, 620, 640}}) {
        m.ChangeSeen(words, 1000);
        m.ChangeCounted(words, low, high, true);
    }
    Samples s = ScrapeMetrics(port);
    EXPECT_EQ(Count(s, min), 620);
    EXPECT_EQ(Count(s, max), 640);

    m.Up(false);
    m.Fault(check::FaultKind::Receive);
    m.Reopened();
    m.Opened(1009);
    m.Up(true);
    m.ChangeSeen(100, 1010); // left out after the open: seen, not counted
    s = ScrapeMetrics(port);
    EXPECT_FALSE(Value(s, min)) << "MIN of the previous opening";
    EXPECT_FALSE(Value(s, max)) << "MAX of the previous opening";
    EXPECT_EQ(Count(s, counted), 2);
    EXPECT_EQ(Count(s, "ltr11_synch_reopens_total"), 1);
    // The marks are awaited from the reopen, not from the last change before the fault.
    EXPECT_EQ(Count(s, "ltr11_synch_module_opened_timestamp_seconds"), 1009);
    EXPECT_EQ(Count(s, "ltr11_synch_last_mark_change_timestamp_seconds"), 1010);

    m.ChangeSeen(700, 1011);
    m.ChangeCounted(700, 700, 700, true);
    s = ScrapeMetrics(port);
    EXPECT_EQ(Count(s, min), 700);
    EXPECT_EQ(Count(s, max), 700);
    EXPECT_EQ(Count(s, counted), 3);
}

} // namespace
} // namespace check_test
