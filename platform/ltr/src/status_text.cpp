/*
 * Maps a status code to a short English phrase, which log_error() puts in brackets at the end of
 * its line. The phrases are string literals: they live as long as the library is loaded, must not
 * be freed, and can be fetched from any thread without locking or allocation.
 */
#include "ltrapi.h"

extern "C" const char* LTR_GetErrorString(int32_t status) {
    switch (status) {
    case LTR_OK:
        return "success";
    case LTR_ERROR_UNKNOWN:
        return "unknown failure";
    case LTR_ERROR_INVALID_ARGUMENT:
        return "invalid argument";
    case LTR_ERROR_INVALID_HANDLE:
        return "record not opened, closed or damaged";
    // The socket code also returns this when no socket could be created, so the server may never
    // have been contacted.
    case LTR_ERROR_CONNECT:
        return "server refused or unreachable";
    // The bound ran out while the connect was still pending; an active refusal gives the status
    // above.
    case LTR_ERROR_CONNECT_TIMEOUT:
        return "no answer to the connect";
    // Transport::next_frame() returns this for a header that does not decode; last_decode_error()
    // then names the exact reason.
    case LTR_ERROR_PROTOCOL:
        return "malformed or unexpected frame from the peer";
    case LTR_ERROR_VERSION:
        return "peer speaks another protocol version";
    // Covers the peer closing the stream, a socket error and a local shutdown() alike.
    case LTR_ERROR_CONNECTION_LOST:
        return "connection lost";
    // Sending can end with this too, when the connection accepts no more bytes before the
    // deadline.
    case LTR_ERROR_REPLY_TIMEOUT:
        return "server did not answer in time";
    case LTR_ERROR_NO_SUCH_CRATE:
        return "no crate with that serial";
    case LTR_ERROR_CRATE_OPEN_FAILED:
        return "crate refused to be opened";
    case LTR_ERROR_MODULE_LIST_FAILED:
        return "crate could not report its modules";
    case LTR_ERROR_NO_CRATE_SELECTED:
        return "no crate selected";
    case LTR_ERROR_INVALID_SLOT:
        return "slot outside 1..16";
    case LTR_ERROR_NO_MODULE:
        return "no module of that kind in the slot";
    case LTR_ERROR_SLOT_BUSY:
        return "module held by another client";
    case LTR_ERROR_NO_SYNC_UNIT:
        return "crate has no synchronisation unit";
    case LTR_ERROR_NOT_CONFIGURED:
        return "module has no accepted configuration";
    case LTR_ERROR_NOT_RUNNING:
        return "module is not acquiring";
    case LTR_ERROR_ALREADY_RUNNING:
        return "module is acquiring already";
    case LTR_ERROR_DATA_SEQUENCE:
        return "data frame lost or repeated";
    case LTR_ERROR_OVERFLOW:
        return "client fell behind, module lost data";
    case LTR_ERROR_OUT_OF_MEMORY:
        return "out of memory";
    case LTR_ERROR_SERVER_STOPPING:
        return "server stopping or refusing connections";
    case LTR_ERROR_INVALID_SYNC_TYPE:
        return "sync type outside 0..6";
    case LTR_ERROR_SERVER_FULL:
        return "server full: it serves as many connections as it can";
    case LTR11_ERROR_PRESCALER:
        return "prescaler not one of 1, 8, 64, 256, 1024";
    case LTR11_ERROR_DIVIDER:
        return "divider outside 1..65535";
    case LTR11_ERROR_RATE_TOO_HIGH:
        return "ADC clock above 400 kHz";
    case LTR11_ERROR_CHANNEL_COUNT:
        return "channel count outside 1..32";
    case LTR11_ERROR_MODE:
        return "unknown start, input or ADC mode";
    case LTR11_ERROR_CHANNEL_TABLE:
        return "channel-table byte the module cannot sample";
    case LTR11_ERROR_DATA_FORMAT:
        return "word is no LTR11 data word of this configuration";
    case LTR11_ERROR_DATA_ORDER:
        return "words out of frame order";
    // Codes without a case land here, so the result is never null and can be joined to a string
    // unchecked. A newly added status needs its own case to get a phrase.
    default:
        return "unknown status";
    }
}
