// Entry points of the LTR11 library. The record's Private and its Connection.Private name the
// same session, so LTR_Recv on &record.Connection reads the module's data stream.
#include "ltr11api.h"

#include <cstring>

#include "common.h"
#include "guard.h"
#include "log.h"

using namespace ltr;

namespace {

// A handle that belongs to another kind of session gives null, just like an unknown one, so
// callers answer both with LTR_ERROR_INVALID_HANDLE.
std::shared_ptr<Session> module_session(const Ltr11Record* module) {
    auto session = find_session(module->Private);
    return session && session->kind() == Kind::Ltr11 ? session : nullptr;
}

// Init, Open and Close all go through here, so that neither private part outlives the other; a
// handle left in Connection would still be looked up by LTR_Recv.
void release(Ltr11Record* module) {
    release_session(module->Private);
    release_session(module->Connection.Private);
}

} // namespace

extern "C" int32_t LTR11_Init(Ltr11Record* module) {
    return guarded("LTR11_Init", [&]() -> int32_t {
        if (module == nullptr) {
            return LTR_ERROR_INVALID_ARGUMENT;
        }
        // Calling Init on a record that is still open ends its session first, while the handles
        // needed to find it are still in the record.
        release(module);
        module->Size = static_cast<int32_t>(sizeof(Ltr11Record));
        fill_connection_defaults(module->Connection);
        module->StartMode = 0;
        module->InputMode = 0;
        module->ChannelCount = 1;
        // The table is filled to its end although ChannelCount is 1. A caller who only raises
        // ChannelCount to 3 therefore gets entries 0, 1 and 2, built from i = 0, 1 and 2.
        for (int i = 0; i < LTR11_CHANNEL_TABLE_SIZE; ++i) {
            module->ChannelTable[i] = LTR11_CHANNEL_BYTE(LTR11_RANGE_10V, 1, i);
        }
        module->AdcMode = 0;
        module->Divider = 74;
        module->Prescaler = 64;
        // Stays 0.0 until LTR11_SetADC succeeds and stores the rate the module reported.
        module->ChannelRate = 0.0;
        return LTR_OK;
    });
}

extern "C" int32_t LTR11_Open(Ltr11Record* module, uint32_t address, uint16_t port,
                              const char serial[LTR_CRATE_SERIAL_SIZE], int32_t slot) {
    return guarded("LTR11_Open", [&]() -> int32_t {
        if (module == nullptr || serial == nullptr) {
            return LTR_ERROR_INVALID_ARGUMENT;
        }
        // The earlier session goes before the new one is tried, so a failed reopen leaves the
        // record closed, not attached to its old module.
        release(module);
        // Taking a separate copy first lets the caller pass the record's own CrateSerial: the
        // memcpy below then never reads and writes the same bytes.
        const wire::Serial s = serial_from(serial);
        module->Connection.ServerAddress = address;
        module->Connection.ServerPort = port;
        std::memcpy(module->Connection.CrateSerial, s.data(), LTR_CRATE_SERIAL_SIZE);
        // The slot travels as 16 bits: a wider value would silently name another slot.
        if (slot < 0 || slot > 0xFFFF) {
            return LTR_ERROR_INVALID_SLOT;
        }
        module->Connection.Channel = static_cast<uint16_t>(slot);
        wire::ModuleOpened opened;
        std::shared_ptr<Session> session;
        int32_t status = open_module(Kind::Ltr11, address, port, s, static_cast<uint16_t>(slot),
                                     "LTR11_Open", opened, session);
        if (status != LTR_OK) {
            return status;
        }
        // Checked before any handle exists. On failure the record gets none, and abort() drops the
        // connection at once.
        if (!calibration_valid(opened.calibration)) {
            log_error("LTR11_Open", session->peer(), "calibration out of range",
                      LTR_ERROR_PROTOCOL);
            session->abort();
            return LTR_ERROR_PROTOCOL;
        }
        // Must come before adopt: until then no other thread can find the session, so none can
        // convert with calibration that is not yet set. Nothing is published here, because no
        // configuration has been accepted.
        session->set_calibration(opened.calibration);
        status = adopt(session, module->Private);
        if (status == LTR_OK) {
            // Both private parts name the one session; release() clears both.
            store_session(module->Connection.Private, module->Private.Handle,
                          module->Private.Check);
        }
        return status;
    });
}

// Sends the record's settings to the module and writes back only ChannelRate, and that only on
// success. After a refusal the record keeps its previous rate and the session its previous
// conversion.
extern "C" int32_t LTR11_SetADC(Ltr11Record* module) {
    return guarded("LTR11_SetADC", [&]() -> int32_t {
        if (module == nullptr) {
            return LTR_ERROR_INVALID_ARGUMENT;
        }
        auto session = module_session(module);
        if (!session) {
            return LTR_ERROR_INVALID_HANDLE;
        }
        wire::SetAdc config;
        config.start_mode = module->StartMode;
        config.input_mode = module->InputMode;
        config.channel_count = module->ChannelCount;
        // The length comes from the wire array, so the whole table is sent whatever ChannelCount
        // says, and ChannelTable must hold at least that many bytes.
        std::memcpy(config.channel_table.data(), module->ChannelTable, config.channel_table.size());
        config.adc_mode = module->AdcMode;
        config.divider = module->Divider;
        config.prescaler = module->Prescaler;
        double rate = 0.0;
        const int32_t status = session->set_adc(config, rate);
        if (status == LTR_OK) {
            module->ChannelRate = rate;
        }
        return status;
    });
}

extern "C" int32_t LTR11_Start(Ltr11Record* module) {
    return guarded("LTR11_Start", [&]() -> int32_t {
        if (module == nullptr) {
            return LTR_ERROR_INVALID_ARGUMENT;
        }
        auto session = module_session(module);
        return session ? session->start() : LTR_ERROR_INVALID_HANDLE;
    });
}

// The session lock is held through a receive, so a stop issued during LTR_Recv on another thread
// is sent only after that receive has returned.
extern "C" int32_t LTR11_Stop(Ltr11Record* module) {
    return guarded("LTR11_Stop", [&]() -> int32_t {
        if (module == nullptr) {
            return LTR_ERROR_INVALID_ARGUMENT;
        }
        auto session = module_session(module);
        return session ? session->stop() : LTR_ERROR_INVALID_HANDLE;
    });
}

extern "C" int32_t LTR11_Close(Ltr11Record* module) {
    return guarded("LTR11_Close", [&]() -> int32_t {
        if (module == nullptr) {
            return LTR_ERROR_INVALID_ARGUMENT;
        }
        // A second Close finds no session and reports LTR_ERROR_INVALID_HANDLE; it does not count
        // as success.
        if (!module_session(module)) {
            return LTR_ERROR_INVALID_HANDLE;
        }
        // Closing the socket frees the module on the server; a receive in progress on another
        // thread wakes with LTR_ERROR_CONNECTION_LOST.
        release(module);
        return LTR_OK;
    });
}

extern "C" int32_t LTR11_ProcessData(Ltr11Record* module, const uint32_t* src, double* dest,
                                     int32_t* size, int32_t calibrate, int32_t volts) {
    return guarded("LTR11_ProcessData", [&]() -> int32_t {
        if (module == nullptr || size == nullptr || *size < 0) {
            return LTR_ERROR_INVALID_ARGUMENT;
        }
        auto session = module_session(module);
        if (!session) {
            return LTR_ERROR_INVALID_HANDLE;
        }
        // This is a snapshot: a LTR11_SetADC on another thread swaps the session's pointer, while
        // this call finishes with the configuration it started with.
        const auto conversion = session->conversion();
        if (!conversion) {
            return LTR_ERROR_NOT_CONFIGURED;
        }
        // An empty block succeeds even with null arrays, but only after the handle and
        // configuration checks, so zero size on an unconfigured module still gives
        // LTR_ERROR_NOT_CONFIGURED.
        if (*size == 0) {
            return LTR_OK;
        }
        if (src == nullptr || dest == nullptr) {
            return LTR_ERROR_INVALID_ARGUMENT;
        }
        const int32_t status = conversion->convert(src, dest, *size, calibrate != 0, volts != 0);
        if (status != LTR_OK) {
            log_error("LTR11_ProcessData", session->peer(), "conversion stopped", status);
        }
        return status;
    });
}
