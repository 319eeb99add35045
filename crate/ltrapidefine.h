/* Constants of the crate-system client libraries: statuses, module identifiers, sync types. */
#ifndef LTRAPIDEFINE_H
#define LTRAPIDEFINE_H

#ifdef __cplusplus
extern "C" {
#endif

#define LTR_DEFAULT_SERVER_ADDRESS 0x7F000001u /* 127.0.0.1 */
#define LTR_DEFAULT_SERVER_PORT 40711u

/* Module identifiers reported per slot by LTR_GetCrateModules. */
#define LTR_MID_EMPTY 0x0000u
#define LTR_MID_LTR11 0x0B0Bu
#define LTR_MID_LTR021 0x1515u

/* Crate synchronisation types accepted by LTR021_SetCrateSyncType. */
#define LTR021_SYNC_NONE 0
#define LTR021_SYNC_START_UP 1
#define LTR021_SYNC_START_DOWN 2
#define LTR021_SYNC_SEC_UP 3
#define LTR021_SYNC_SEC_DOWN 4
#define LTR021_SYNC_INT_START 5
#define LTR021_SYNC_INT_SEC 6

/* Statuses: 0 is success, every failure is negative. LTR_GetErrorString gives the text. */
#define LTR_OK 0
#define LTR_ERROR_UNKNOWN (-1)
#define LTR_ERROR_INVALID_ARGUMENT (-2)    /* null pointer or value out of range */
#define LTR_ERROR_INVALID_HANDLE (-3)      /* record zeroed, never opened, closed or stale */
#define LTR_ERROR_CONNECT (-4)             /* server refused or unreachable */
#define LTR_ERROR_CONNECT_TIMEOUT (-5)     /* no answer to the connect within the bound */
#define LTR_ERROR_PROTOCOL (-6)            /* the peer sent a malformed or unexpected frame */
#define LTR_ERROR_VERSION (-7)             /* the peer speaks another protocol version */
#define LTR_ERROR_CONNECTION_LOST (-8)     /* the connection broke */
#define LTR_ERROR_REPLY_TIMEOUT (-9)       /* the server did not answer a request in time */
#define LTR_ERROR_NO_SUCH_CRATE (-10)      /* the server knows no crate with that serial */
#define LTR_ERROR_CRATE_OPEN_FAILED (-11)  /* the crate refused to be opened */
#define LTR_ERROR_MODULE_LIST_FAILED (-12) /* the crate could not report its modules */
#define LTR_ERROR_NO_CRATE_SELECTED                                                                \
    (-13)                              /* the call needs a crate, the record addresses the server */
#define LTR_ERROR_INVALID_SLOT (-14)   /* slot outside 1..16 */
#define LTR_ERROR_NO_MODULE (-15)      /* the slot holds no module of that kind */
#define LTR_ERROR_SLOT_BUSY (-16)      /* another client holds the module */
#define LTR_ERROR_NO_SYNC_UNIT (-17)   /* the crate has no synchronisation unit */
#define LTR_ERROR_NOT_CONFIGURED (-18) /* the module has no accepted configuration */
#define LTR_ERROR_NOT_RUNNING (-19)    /* the module is not acquiring */
#define LTR_ERROR_ALREADY_RUNNING (-20) /* the module is acquiring already */
#define LTR_ERROR_DATA_SEQUENCE (-21)   /* a data frame was lost or repeated */
#define LTR_ERROR_OVERFLOW (-22)        /* the client fell behind and the module lost data */
#define LTR_ERROR_OUT_OF_MEMORY (-23)
#define LTR_ERROR_SERVER_STOPPING (-24)   /* the server is shutting down or refusing connections */
#define LTR_ERROR_INVALID_SYNC_TYPE (-25) /* sync type outside 0..6 */
#define LTR_ERROR_SERVER_FULL (-26)       /* the server serves as many connections as it can */
#define LTR11_ERROR_PRESCALER (-40)       /* prescaler not one of 1, 8, 64, 256, 1024 */
#define LTR11_ERROR_DIVIDER (-41)         /* divider outside 1..65535 */
#define LTR11_ERROR_RATE_TOO_HIGH (-42)   /* ADC clock above 400 kHz */
#define LTR11_ERROR_CHANNEL_COUNT (-43)   /* channel count outside 1..32 */
#define LTR11_ERROR_MODE (-44)            /* unknown start, input or ADC mode */
#define LTR11_ERROR_CHANNEL_TABLE (-45)   /* a channel-table byte the module cannot sample */
#define LTR11_ERROR_DATA_FORMAT (-46)     /* conversion: a word that is no LTR11 data word */
#define LTR11_ERROR_DATA_ORDER (-47)      /* conversion: words out of frame order */

#ifdef __cplusplus
}
#endif

#endif
