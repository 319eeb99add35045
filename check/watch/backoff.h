// The wait before a watched module is opened again after a fault: 1 s, doubling up to 30 s, and
// back to 1 s once the module has delivered good data for a minute, so a crate that keeps failing
// is not hammered and one that recovered is retried promptly the next time.
#pragma once

namespace check {

class ReopenBackoff {
public:
    static constexpr double FirstS = 1;
    static constexpr double LongestS = 30;
    static constexpr double GoodDataS = 60;

    // The wait before the next attempt; each call doubles the one after.
    double Next();
    // The module has delivered good data for `seconds` since it was last opened.
    void GoodDataFor(double seconds);

private:
    double next_ = FirstS;
};

} // namespace check
