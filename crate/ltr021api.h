/* LTR021 crate synchronisation unit client. */
#ifndef LTR021API_H
#define LTR021API_H

#include <stdint.h>

#include "ltrapi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Ltr021Private {
    uint32_t Handle;
    uint32_t Check;
} Ltr021Private;

/* Everything about the unit's connection lives in the library; the record only names it. */
typedef struct Ltr021Record {
    Ltr021Private Private;
} Ltr021Record;

int32_t LTR021_Init(Ltr021Record* unit);
int32_t LTR021_Open(Ltr021Record* unit, uint32_t address, uint16_t port,
                    const char serial[LTR_CRATE_SERIAL_SIZE]);
int32_t LTR021_SetCrateSyncType(Ltr021Record* unit, int32_t type);
int32_t LTR021_Close(Ltr021Record* unit);

#ifdef __cplusplus
}
#endif

#endif
