/* Crate-server client: connections, crate listing, module listing, data reception. */
#ifndef LTRAPI_H
#define LTRAPI_H

#include <stdint.h>

#include "ltrapidefine.h"
#include "ltrapitypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Fills the defaults (server 127.0.0.1:40711 unless changed, empty serial, channel 0). A record
   that holds an open connection has it released first. */
int32_t LTR_Init(LtrConnection* conn);

/* Connects to ServerAddress:ServerPort and opens CrateSerial (an empty serial opens the server
   itself) on Channel. Replaces any connection the record held. */
int32_t LTR_Open(LtrConnection* conn);

/* Releases the record's connection, if any. */
int32_t LTR_Close(LtrConnection* conn);

/* Fills the serials of the server's crates from entry 0 on; unused entries start with '\0'. */
int32_t LTR_GetCrates(LtrConnection* conn, char serials[LTR_CRATES_MAX][LTR_CRATE_SERIAL_SIZE]);

/* Word i receives the module identifier of slot i+1 (LTR_MID_*). Needs a crate connection. */
int32_t LTR_GetCrateModules(LtrConnection* conn, uint16_t ids[LTR_MODULES_PER_CRATE]);

/* Waits until `size` data words have arrived or `timeout_ms` has passed. Writes at most `size`
   entries into `data` and into `marks` (may be null) and returns their count, or a negative
   status when the connection broke or the peer sent something invalid. */
int32_t LTR_Recv(LtrConnection* conn, uint32_t* data, uint32_t* marks, uint32_t size,
                 uint32_t timeout_ms);

/* Text of a status code, never null. */
const char* LTR_GetErrorString(int32_t status);

#ifdef __cplusplus
}
#endif

#endif
