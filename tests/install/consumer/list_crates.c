/* Lists the crates of the crate server LTR_Init fills in, one serial a line. A plain C program of
   the kind a lab writes against an installed client library. */
#include <stdio.h>
#include <string.h>

#include "ltrapi.h"

int main(void) {
    LtrConnection connection;
    char serials[16][16];
    int32_t status;
    int i;

    memset(&connection, 0, sizeof connection);
    memset(serials, 0, sizeof serials);
    LTR_Init(&connection);
    status = LTR_Open(&connection);
    if (status != 0) {
        fprintf(stderr, "list-crates: LTR_Open: %s\n", LTR_GetErrorString(status));
        return 1;
    }
    status = LTR_GetCrates(&connection, serials);
    if (status != 0) {
        fprintf(stderr, "list-crates: LTR_GetCrates: %s\n", LTR_GetErrorString(status));
        return 1;
    }
    for (i = 0; i < 16 && serials[i][0] != '\0'; ++i) {
        printf("%.16s\n", serials[i]);
    }
    LTR_Close(&connection);
    return 0;
}
