/*
 * Counts each refused key in a process-wide atomic total, then has the backend sound the beep.
 */
#include "beep.h"
#include "backend.h"

#include <atomic>

namespace {
std::atomic<int> refused_key_beeps{0};
} // namespace

namespace forms_detail {

void RefusedKeyBeep() {
    refused_key_beeps.fetch_add(1);
    forms_backend::Beep();
}

int RefusedKeyBeepCount() {
    return refused_key_beeps.load();
}

} // namespace forms_detail
