/*
 * Hands out numbers for sessions and turns them back into sessions under one mutex. add fills a
 * freed or new slot; find and remove both validate through index_of. remove also advances the
 * slot's generation, so the old handle stops matching before the slot is reused.
 */
#include "handles.h"

namespace ltr {
namespace {

// Also the "not found" result of index_of: real indexes end at 0xFFFE.
constexpr std::size_t kMaxSlots = 0xFFFF;

std::uint32_t check_of(std::uint32_t handle) {
    // A finaliser-style mix: every handle bit moves about half of the check bits.
    std::uint32_t x = handle ^ 0x9E3779B9u;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

} // namespace

HandleTable& HandleTable::instance() {
    static HandleTable table;
    return table;
}

bool HandleTable::add(std::shared_ptr<Session> session, std::uint32_t& handle,
                      std::uint32_t& check) {
    std::lock_guard lock(mutex_);
    std::size_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else if (slots_.size() < kMaxSlots) {
        index = slots_.size();
        slots_.emplace_back();
    } else {
        return false;
    }
    Slot& slot = slots_[index];
    slot.session = std::move(session);
    // For index 3 the first handle is 0x00010003; after a remove and reuse it is 0x00020003.
    handle = (std::uint32_t{slot.generation} << 16) | static_cast<std::uint32_t>(index);
    check = check_of(handle);
    return true;
}

// The caller must hold mutex_. The index is bounds-checked before slots_ is touched, and an
// emptied slot is refused by its null session.
std::size_t HandleTable::index_of(std::uint32_t handle, std::uint32_t check) const {
    const std::size_t index = handle & 0xFFFFu;
    const auto generation = static_cast<std::uint16_t>(handle >> 16);
    if (generation == 0 || check != check_of(handle) || index >= slots_.size() ||
        slots_[index].generation != generation || !slots_[index].session) {
        return kMaxSlots;
    }
    return index;
}

std::shared_ptr<Session> HandleTable::find(std::uint32_t handle, std::uint32_t check) {
    std::lock_guard lock(mutex_);
    const std::size_t index = index_of(handle, check);
    // The returned copy of the shared_ptr keeps the session alive if another thread removes it
    // meanwhile.
    return index == kMaxSlots ? nullptr : slots_[index].session;
}

std::shared_ptr<Session> HandleTable::remove(std::uint32_t handle, std::uint32_t check) {
    std::lock_guard lock(mutex_);
    const std::size_t index = index_of(handle, check);
    if (index == kMaxSlots) {
        return nullptr;
    }
    Slot& slot = slots_[index];
    std::shared_ptr<Session> session = std::move(slot.session);
    slot.session.reset();
    // Wraps from 0xFFFF to 1, skipping 0, which index_of refuses.
    slot.generation =
        static_cast<std::uint16_t>(slot.generation == 0xFFFF ? 1 : slot.generation + 1);
    free_.push_back(static_cast<std::uint16_t>(index));
    return session;
}

} // namespace ltr
