/* Library-level settings of the crate-system client, for tests and tools that point the client at
   a server of their own. The acquisition tool itself never calls these. */
#ifndef LTRCLIENT_H
#define LTRCLIENT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What LTR_Init (and LTR11_Init) fill in as the server: address in host byte order. Default
   LTR_SERVER=HOST:PORT from the environment, else 127.0.0.1:40711; a call here overrides both. */
void LtrClientSetDefaultServer(uint32_t address, uint16_t port);

/* Bounds on a connect attempt and on the wait for a reply to a request, in milliseconds
   (defaults 1500 and 3000). 0 keeps the current value. */
void LtrClientSetTimeouts(uint32_t connect_ms, uint32_t request_ms);

/* Where error lines go (one line per call, without a newline). Null restores the default: no
   output, or standard error when the environment holds LTR_LOG=stderr. Called from whichever
   thread made the failing call. */
typedef void (*LtrClientLogSink)(const char* line);
void LtrClientSetLogSink(LtrClientLogSink sink);

#ifdef __cplusplus
}
#endif

#endif
