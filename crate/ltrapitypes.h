/* Records shared by the crate-system client libraries. */
#ifndef LTRAPITYPES_H
#define LTRAPITYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LTR_CRATE_SERIAL_SIZE 16
#define LTR_CRATES_MAX 16
#define LTR_MODULES_PER_CRATE 16

/* What a library keeps inside a caller's record: a handle into the library's own session table
   and a check word derived from it. A zeroed, copied-over or stale record fails the check and
   yields LTR_ERROR_INVALID_HANDLE; the library never follows a pointer stored in a record. */
typedef struct LtrPrivate {
    uint32_t Handle;
    uint32_t Check;
} LtrPrivate;

typedef struct LtrConnection {
    uint32_t ServerAddress; /* IPv4, host byte order: 127.0.0.1 is 0x7F000001 */
    uint16_t ServerPort;
    char CrateSerial[LTR_CRATE_SERIAL_SIZE]; /* zero-terminated unless all 16 are used */
    uint16_t Channel;                        /* 0: the crate itself; 1..16: a module slot */
    LtrPrivate Private;
} LtrConnection;

#ifdef __cplusplus
}
#endif

#endif
