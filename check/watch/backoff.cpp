/*
 * Next yields 1, 2, 4, 8, 16, 30, 30 and so on until GoodDataFor resets it.
 */
#include "watch/backoff.h"

#include <algorithm>

namespace check {

double ReopenBackoff::Next() {
    const double wait = next_;
    next_ = std::min(next_ * 2, LongestS);
    return wait;
}

void ReopenBackoff::GoodDataFor(double seconds) {
    if (seconds >= GoodDataS) {
        next_ = FirstS;
    }
}

} // namespace check
