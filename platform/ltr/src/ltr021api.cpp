// Entry points of the LTR021 library: each record opens its own connection to the unit.
#include "ltr021api.h"

#include "common.h"
#include "guard.h"
#include "log.h"

using namespace ltr;

namespace {

// Looks up the record's session and drops one of another kind, so a handle that belongs to an
// LTR11 session counts as invalid here.
std::shared_ptr<Session> unit_session(const Ltr021Record* unit) {
    auto session = find_session(unit->Private);
    return session && session->kind() == Kind::Ltr021 ? session : nullptr;
}

} // namespace

// Clears the record's handle and aborts the session it names, if that is live; calling it on an
// open record therefore closes it.
extern "C" int32_t LTR021_Init(Ltr021Record* unit) {
    return guarded("LTR021_Init", [&]() -> int32_t {
        if (unit == nullptr) {
            return LTR_ERROR_INVALID_ARGUMENT;
        }
        release_session(unit->Private);
        return LTR_OK;
    });
}

extern "C" int32_t LTR021_Open(Ltr021Record* unit, uint32_t address, uint16_t port,
                               const char serial[LTR_CRATE_SERIAL_SIZE]) {
    return guarded("LTR021_Open", [&]() -> int32_t {
        if (unit == nullptr || serial == nullptr) {
            return LTR_ERROR_INVALID_ARGUMENT;
        }
        // The earlier session goes before the new attempt, so a failed open leaves the record
        // without any session.
        release_session(unit->Private);
        wire::ModuleOpened opened;
        std::shared_ptr<Session> session;
        const int32_t status = open_module(Kind::Ltr021, address, port, serial_from(serial), 0,
                                           "LTR021_Open", opened, session);
        if (status != LTR_OK) {
            return status;
        }
        return adopt(std::move(session), unit->Private);
    });
}

extern "C" int32_t LTR021_SetCrateSyncType(Ltr021Record* unit, int32_t type) {
    return guarded("LTR021_SetCrateSyncType", [&]() -> int32_t {
        if (unit == nullptr) {
            return LTR_ERROR_INVALID_ARGUMENT;
        }
        // This local shared_ptr keeps the session object alive through the request, even if
        // another thread closes the record.
        auto session = unit_session(unit);
        if (!session) {
            return LTR_ERROR_INVALID_HANDLE;
        }
        wire::Message reply;
        const int32_t status =
            session->request(wire::SetSyncType{type}, wire::MessageType::StatusReply, reply,
                             "LTR021_SetCrateSyncType");
        // status tells whether the exchange worked; result, read only after that, is the answer to
        // the request itself.
        if (status != LTR_OK) {
            return status;
        }
        const int32_t result = std::get<wire::StatusReply>(reply).status;
        if (result != LTR_OK) {
            log_error("LTR021_SetCrateSyncType", session->peer(), "sync type refused", result);
        }
        return result;
    });
}

extern "C" int32_t LTR021_Close(Ltr021Record* unit) {
    return guarded("LTR021_Close", [&]() -> int32_t {
        if (unit == nullptr) {
            return LTR_ERROR_INVALID_ARGUMENT;
        }
        // release_session reports nothing, so the check comes first: a second Close finds Handle 0
        // and returns LTR_ERROR_INVALID_HANDLE, and a session of another kind stays open.
        if (!unit_session(unit)) {
            return LTR_ERROR_INVALID_HANDLE;
        }
        release_session(unit->Private);
        return LTR_OK;
    });
}
