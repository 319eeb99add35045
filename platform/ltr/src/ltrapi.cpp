// Entry points of the crate-server library.
#include "ltrapi.h"

#include <cstring>

#include "common.h"
#include "guard.h"
#include "log.h"

using namespace ltr;

namespace {

// Used by the listing calls, which need a crate connection. The Connection inside an opened LTR11
// record names an Ltr11 session, so it yields null here and the call ends with
// LTR_ERROR_INVALID_HANDLE.
std::shared_ptr<Session> crate_session(const LtrConnection* conn) {
    auto session = find_session(conn->Private);
    return session && session->kind() == Kind::Crate ? session : nullptr;
}

} // namespace

extern "C" int32_t LTR_Init(LtrConnection* conn) {
    return guarded("LTR_Init", [&]() -> int32_t {
        if (conn == nullptr) {
            return LTR_ERROR_INVALID_ARGUMENT;
        }
        // Released before the defaults are filled in, so a connection still open under this record
        // ends instead of being left without an owner.
        release_session(conn->Private);
        fill_connection_defaults(*conn);
        return LTR_OK;
    });
}

// Takes its address, port, serial and channel from the record, so these must be set between
// LTR_Init and this call. The record receives a handle only in the last step; every earlier return
// leaves it closed.
extern "C" int32_t LTR_Open(LtrConnection* conn) {
    return guarded("LTR_Open", [&]() -> int32_t {
        if (conn == nullptr) {
            return LTR_ERROR_INVALID_ARGUMENT;
        }
        release_session(conn->Private);
        wire::OpenCrate request;
        request.serial = serial_from(conn->CrateSerial);
        request.channel = conn->Channel;
        wire::Message reply;
        std::shared_ptr<Session> session;
        int32_t status = Session::open(Kind::Crate, conn->ServerAddress, conn->ServerPort, request,
                                       wire::MessageType::StatusReply, reply, session, "LTR_Open");
        if (status != LTR_OK) {
            return status;
        }
        // Session::open succeeds as soon as a StatusReply arrives, whatever it says, so the
        // server's verdict on the crate has to be read here. The std::get cannot fail, because
        // open returns LTR_OK only for the requested reply type.
        status = std::get<wire::StatusReply>(reply).status;
        if (status != LTR_OK) {
            log_error("LTR_Open", session->peer(), "crate open refused", status);
            // No handle has been given out yet, so the refused connection is shut down here and
            // the record stays closed.
            session->abort();
            return status;
        }
        return adopt(std::move(session), conn->Private);
    });
}

extern "C" int32_t LTR_Close(LtrConnection* conn) {
    return guarded("LTR_Close", [&]() -> int32_t {
        if (conn == nullptr) {
            return LTR_ERROR_INVALID_ARGUMENT;
        }
        // Unlike the listing calls, this accepts a session of any kind. An unknown or already
        // released handle is reported as an error.
        if (!find_session(conn->Private)) {
            return LTR_ERROR_INVALID_HANDLE;
        }
        release_session(conn->Private);
        return LTR_OK;
    });
}

// Fills `serials` from its first entry on and clears the rest. The array is left untouched on
// failure, so callers must check the status before counting entries.
extern "C" int32_t LTR_GetCrates(LtrConnection* conn,
                                 char serials[LTR_CRATES_MAX][LTR_CRATE_SERIAL_SIZE]) {
    return guarded("LTR_GetCrates", [&]() -> int32_t {
        if (conn == nullptr || serials == nullptr) {
            return LTR_ERROR_INVALID_ARGUMENT;
        }
        auto session = crate_session(conn);
        if (!session) {
            return LTR_ERROR_INVALID_HANDLE;
        }
        wire::Message reply;
        const int32_t status = session->request(wire::GetCrates{}, wire::MessageType::CrateList,
                                                reply, "LTR_GetCrates");
        if (status != LTR_OK) {
            return status;
        }
        const auto& list = std::get<wire::CrateList>(reply);
        // A reply of the right type can still carry a refusal: request() checks only the type and
        // leaves this status to its caller.
        if (list.status != LTR_OK) {
            log_error("LTR_GetCrates", session->peer(), "listing refused", list.status);
            return list.status;
        }
        // Callers count the filled entries from the first one on: an empty serial names no
        // crate (it would open the server itself), so it takes no entry.
        std::memset(serials, 0, std::size_t{LTR_CRATES_MAX} * LTR_CRATE_SERIAL_SIZE);
        std::size_t filled = 0;
        for (const wire::Serial& listed : list.serials) {
            // Listed names get the same treatment as the serial in LTR_Open, so a returned entry
            // can be copied into CrateSerial to open that crate.
            const wire::Serial s = serial_from(listed.data());
            // `filled` moves only when an entry is written: a list of "A", "" and "B" fills
            // entries 0 and 1. Once LTR_CRATES_MAX entries are full, further crates are left out
            // and the call still returns LTR_OK.
            if (s[0] != '\0' && filled < LTR_CRATES_MAX) {
                std::memcpy(serials[filled++], s.data(), LTR_CRATE_SERIAL_SIZE);
            }
        }
        return LTR_OK;
    });
}

extern "C" int32_t LTR_GetCrateModules(LtrConnection* conn, uint16_t ids[LTR_MODULES_PER_CRATE]) {
    return guarded("LTR_GetCrateModules", [&]() -> int32_t {
        if (conn == nullptr || ids == nullptr) {
            return LTR_ERROR_INVALID_ARGUMENT;
        }
        auto session = crate_session(conn);
        if (!session) {
            return LTR_ERROR_INVALID_HANDLE;
        }
        wire::Message reply;
        const int32_t status = session->request(wire::GetModules{}, wire::MessageType::ModuleList,
                                                reply, "LTR_GetCrateModules");
        if (status != LTR_OK) {
            return status;
        }
        const auto& list = std::get<wire::ModuleList>(reply);
        if (list.status != LTR_OK) {
            log_error("LTR_GetCrateModules", session->peer(), "module list refused", list.status);
            return list.status;
        }
        // All LTR_MODULES_PER_CRATE entries are copied by position, with no filtering, so `ids`
        // must have room for the full count. On failure it is not written.
        std::memcpy(ids, list.ids.data(), sizeof(uint16_t) * LTR_MODULES_PER_CRATE);
        return LTR_OK;
    });
}

// On an LTR11 record's Connection this reads the module's data stream. A crate connection never
// carries data: the call waits out its timeout and returns 0, or a negative status if the
// connection breaks meanwhile.
extern "C" int32_t LTR_Recv(LtrConnection* conn, uint32_t* data, uint32_t* marks, uint32_t size,
                            uint32_t timeout_ms) {
    return guarded("LTR_Recv", [&]() -> int32_t {
        if (conn == nullptr) {
            return LTR_ERROR_INVALID_ARGUMENT;
        }
        auto session = find_session(conn->Private);
        // Both crate and LTR11 sessions may receive, which is why this does not use crate_session.
        if (!session || session->kind() == Kind::Ltr021) {
            return LTR_ERROR_INVALID_HANDLE;
        }
        // Nothing was asked for, so `data` may be null here; the handle has already been checked.
        if (size == 0) {
            return 0;
        }
        // The result shares one int32_t between word counts and negative errors. A count of
        // 0x80000000 would come out negative and look like a failure, so such sizes are refused
        // beforehand.
        if (data == nullptr || size > static_cast<uint32_t>(INT32_MAX)) {
            return LTR_ERROR_INVALID_ARGUMENT;
        }
        return session->receive(data, marks, size, timeout_ms);
    });
}
