// Helpers shared by the three libraries' entry points.
#pragma once

#include <cstdint>
#include <memory>

#include "handles.h"
#include "ltrapi.h"
#include "session.h"
#include "wire/messages.h"

namespace ltr {

// What LTR_Init fills into a connection record: the default server, an empty serial, channel 0.
void fill_connection_defaults(LtrConnection& conn);

// A serial as the caller's 16 characters: up to the first zero, never past 16, zero-filled.
wire::Serial serial_from(const char* serial);

// Puts an opened session into the table and the record's private part.
template <typename Private>
std::int32_t adopt(std::shared_ptr<Session> session, Private& p) {
    std::uint32_t handle = 0;
    std::uint32_t check = 0;
    if (!HandleTable::instance().add(session, handle, check)) {
        session->abort();
        return LTR_ERROR_OUT_OF_MEMORY;
    }
    store_session(p, handle, check);
    return LTR_OK;
}

// Opens the connection of a module record: connect, Hello, OpenModule.
std::int32_t open_module(Kind kind, std::uint32_t address, std::uint16_t port,
                         const wire::Serial& serial, std::uint16_t slot, const char* call,
                         wire::ModuleOpened& opened, std::shared_ptr<Session>& out);

} // namespace ltr
