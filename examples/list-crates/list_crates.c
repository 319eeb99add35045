/* list-crates: the crates the crate server knows and what sits in each of their slots, through
   the installed client library.

     EMU000001
       1  LTR021
       2  LTR11
       4  module 0x1234
     EMU000002
       3  LTR11

   The server is the one LTR_Init fills in: 127.0.0.1:40711, or LTR_SERVER=HOST:PORT. Exit
   status 0, or 1 when the server cannot be reached or refuses a listing (said on standard
   error). A crate whose modules cannot be listed is named with the reason and the others
   are still listed. */
#include <stdio.h>
#include <string.h>

#include "ltrapi.h"

static const char* module_name(uint16_t id) {
    switch (id) {
    case LTR_MID_LTR11:
        return "LTR11";
    case LTR_MID_LTR021:
        return "LTR021";
    default:
        return NULL;
    }
}

/* Opens the crate by serial on a connection of its own (a module listing needs one) and prints
   its occupied slots. Returns 0, or the library's status. */
static int32_t list_slots(const char serial[LTR_CRATE_SERIAL_SIZE]) {
    LtrConnection crate;
    uint16_t ids[LTR_MODULES_PER_CRATE];
    int32_t status;
    int slot;

    memset(&crate, 0, sizeof crate);
    memset(ids, 0, sizeof ids);
    LTR_Init(&crate);
    memcpy(crate.CrateSerial, serial, LTR_CRATE_SERIAL_SIZE);
    status = LTR_Open(&crate);
    if (status == 0) {
        status = LTR_GetCrateModules(&crate, ids);
    }
    LTR_Close(&crate);
    if (status != 0) {
        return status;
    }
    for (slot = 0; slot < LTR_MODULES_PER_CRATE; ++slot) {
        const char* name = module_name(ids[slot]);
        if (ids[slot] == LTR_MID_EMPTY) {
            continue;
        }
        if (name != NULL) {
            printf("  %2d  %s\n", slot + 1, name);
        } else {
            printf("  %2d  module 0x%04X\n", slot + 1, (unsigned)ids[slot]);
        }
    }
    return 0;
}

int main(void) {
    LtrConnection server;
    char serials[LTR_CRATES_MAX][LTR_CRATE_SERIAL_SIZE];
    int32_t status;
    int i;

    memset(&server, 0, sizeof server);
    memset(serials, 0, sizeof serials);
    LTR_Init(&server);
    status = LTR_Open(&server);
    if (status != 0) {
        fprintf(stderr, "list-crates: cannot reach the crate server: LTR_Open: %s\n",
                LTR_GetErrorString(status));
        return 1;
    }
    status = LTR_GetCrates(&server, serials);
    LTR_Close(&server);
    if (status != 0) {
        fprintf(stderr, "list-crates: LTR_GetCrates: %s\n", LTR_GetErrorString(status));
        return 1;
    }
    for (i = 0; i < LTR_CRATES_MAX && serials[i][0] != '\0'; ++i) {
        /* A serial uses all 16 characters without a terminating zero. */
        printf("%.*s\n", LTR_CRATE_SERIAL_SIZE, serials[i]);
        status = list_slots(serials[i]);
        if (status != 0) {
            printf("  modules not listed: %s\n", LTR_GetErrorString(status));
        }
    }
    return 0;
}
