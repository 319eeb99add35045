/*
 * Runs event handlers so that no exception of theirs reaches the toolkit. An empty handler is
 * skipped, a throwing one ends in Application.ShowException, and a failure of that call goes to
 * stderr.
 */
#include "forms/forms.h"

#include <cstdio>
#include <exception>

namespace {

// The error box itself must never let an exception escape into Qt's event delivery.
template <typename Report>
void ReportSafely(Report report) {
    try {
        report();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "forms: the error box failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "forms: the error box failed\n");
    }
}

template <typename Call>
void Guarded(Call call) {
    try {
        call();
    } catch (const std::exception& e) {
        ReportSafely([&] { Application.ShowException(e); });
    } catch (...) {
        ReportSafely([] { Application.ShowException(std::string("Unknown exception")); });
    }
}

} // namespace

void DispatchEvent(const TNotifyEvent& handler, TObject* sender) {
    if (!handler) {
        return;
    }
    Guarded([&] { handler(sender); });
}

// `action` goes by reference: an empty handler leaves the caller's default, and a value set before
// a throw stays.
void DispatchCloseEvent(const TCloseEvent& handler, TObject* sender, TCloseAction& action) {
    if (!handler) {
        return;
    }
    Guarded([&] { handler(sender, action); });
}
