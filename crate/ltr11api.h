/* LTR11 ADC module client. */
#ifndef LTR11API_H
#define LTR11API_H

#include <stdint.h>

#include "ltrapi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LTR11_CHANNEL_TABLE_SIZE 128
#define LTR11_MAX_CHANNELS 32

/* Channel-table byte: bits 0-4 input number, bit 5 ground-referenced (32 inputs) rather than
   differential (16 inputs), bits 6-7 range (LTR11_RANGE_*). 0x20 + i samples input i against
   ground in the 10 V range. */
#define LTR11_CHANNEL_BYTE(range, ground, input)                                                   \
    ((uint8_t)((((range)&3u) << 6) | (((ground)&1u) << 5) | ((input)&31u)))
#define LTR11_RANGE_10V 0
#define LTR11_RANGE_2_5V 1
#define LTR11_RANGE_0_6V 2
#define LTR11_RANGE_0_15V 3

typedef struct Ltr11Private {
    uint32_t Handle;
    uint32_t Check;
} Ltr11Private;

typedef struct Ltr11Record {
    int32_t Size; /* header word: sizeof(Ltr11Record), set by LTR11_Init */
    LtrConnection Connection;
    int32_t StartMode;    /* 0: internal start */
    int32_t InputMode;    /* 0..2 */
    int32_t ChannelCount; /* 1..32 */
    uint8_t ChannelTable[LTR11_CHANNEL_TABLE_SIZE];
    int32_t AdcMode;    /* 0: continuous */
    int32_t Divider;    /* 1..65535 */
    int32_t Prescaler;  /* 1, 8, 64, 256, 1024 */
    double ChannelRate; /* per-channel frame rate in kHz, filled by LTR11_SetADC */
    Ltr11Private Private;
} Ltr11Record;

int32_t LTR11_Init(Ltr11Record* module);
int32_t LTR11_Open(Ltr11Record* module, uint32_t address, uint16_t port,
                   const char serial[LTR_CRATE_SERIAL_SIZE], int32_t slot);
int32_t LTR11_SetADC(Ltr11Record* module);
int32_t LTR11_Start(Ltr11Record* module);
int32_t LTR11_Stop(Ltr11Record* module);
int32_t LTR11_Close(Ltr11Record* module);

/* Converts *size words of `src` into values in `dest` (at most *size entries), starting at the
   first frame start; *size becomes the number of values written. calibrate != 0 applies the
   module's calibration, volts != 0 gives volts instead of codes. */
int32_t LTR11_ProcessData(Ltr11Record* module, const uint32_t* src, double* dest, int32_t* size,
                          int32_t calibrate, int32_t volts);

#ifdef __cplusplus
}
#endif

#endif
