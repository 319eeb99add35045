/*
 * Prepares connection data for the client libraries: default record fields, fixed-size serials and
 * the opening of a module session. A caller passes its serial through serial_from to open_module
 * and, on success, keeps the returned session.
 */
#include "common.h"

#include <cstring>

#include "log.h"
#include "settings.h"

namespace ltr {

void fill_connection_defaults(LtrConnection& conn) {
    const ServerAddress server = default_server();
    conn.ServerAddress = server.address;
    conn.ServerPort = server.port;
    std::memset(conn.CrateSerial, 0, sizeof conn.CrateSerial);
    conn.Channel = 0;
}

wire::Serial serial_from(const char* serial) {
    wire::Serial s{};
    // The size test comes first, so a full-length serial without a terminator is not read past its
    // end.
    for (std::size_t i = 0; i < s.size() && serial[i] != '\0'; ++i) {
        s[i] = serial[i];
    }
    return s;
}

std::int32_t open_module(Kind kind, std::uint32_t address, std::uint16_t port,
                         const wire::Serial& serial, std::uint16_t slot, const char* call,
                         wire::ModuleOpened& opened, std::shared_ptr<Session>& out) {
    wire::OpenModule request;
    request.kind = kind == Kind::Ltr11 ? wire::ModuleKind::Ltr11 : wire::ModuleKind::Ltr021;
    request.serial = serial;
    request.slot = slot;
    wire::Message reply;
    std::shared_ptr<Session> session;
    std::int32_t status = Session::open(kind, address, port, request,
                                        wire::MessageType::ModuleOpened, reply, session, call);
    if (status != LTR_OK) {
        return status;
    }
    opened = std::get<wire::ModuleOpened>(reply);
    // The exchange can succeed while the module says no, so its own status is tested too. A
    // refusal still fills opened but leaves out untouched.
    if (opened.status != LTR_OK) {
        log_error(call, session->peer(), "module open refused", opened.status);
        session->abort();
        return opened.status;
    }
    out = std::move(session);
    return LTR_OK;
}

} // namespace ltr
