// Every C entry point runs its body through guarded(): no exception ever reaches the caller.
#pragma once

#include <cstdint>
#include <exception>
#include <new>

#include "log.h"
#include "ltrapidefine.h"

namespace ltr {

template <typename Body>
std::int32_t guarded(const char* call, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        log_error(call, "", "out of memory", LTR_ERROR_OUT_OF_MEMORY);
        return LTR_ERROR_OUT_OF_MEMORY;
    } catch (const std::exception& e) {
        log_error(call, "", e.what(), LTR_ERROR_UNKNOWN);
        return LTR_ERROR_UNKNOWN;
    } catch (...) {
        log_error(call, "", "unexpected failure", LTR_ERROR_UNKNOWN);
        return LTR_ERROR_UNKNOWN;
    }
}

} // namespace ltr
