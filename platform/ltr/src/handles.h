// The table that maps the handles kept in callers' records to sessions. A handle is
// (generation << 16) | index with a generation that is never 0, and the record's check word is a
// hash of it, so a zeroed, garbage or stale record is refused instead of followed.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ltrapitypes.h"
#include "session.h"

namespace ltr {

class HandleTable {
public:
    static HandleTable& instance();

    // Stores the session; false when the table is full.
    bool add(std::shared_ptr<Session> session, std::uint32_t& handle, std::uint32_t& check);
    std::shared_ptr<Session> find(std::uint32_t handle, std::uint32_t check);
    // Takes the session out of the table; the caller aborts it outside the lock.
    std::shared_ptr<Session> remove(std::uint32_t handle, std::uint32_t check);

private:
    struct Slot {
        std::uint16_t generation = 1;
        std::shared_ptr<Session> session;
    };
    std::size_t index_of(std::uint32_t handle, std::uint32_t check) const;

    std::mutex mutex_;
    std::vector<Slot> slots_;
    std::vector<std::uint16_t> free_;
};

// The records' private parts share one shape: Handle, Check.
template <typename Private>
std::shared_ptr<Session> find_session(const Private& p) {
    return HandleTable::instance().find(p.Handle, p.Check);
}

template <typename Private>
void store_session(Private& p, std::uint32_t handle, std::uint32_t check) {
    p.Handle = handle;
    p.Check = check;
}

// Releases the session a record names, if it names a live one, and clears the record's part.
template <typename Private>
void release_session(Private& p) {
    if (auto session = HandleTable::instance().remove(p.Handle, p.Check)) {
        session->abort();
    }
    p.Handle = 0;
    p.Check = 0;
}

} // namespace ltr
