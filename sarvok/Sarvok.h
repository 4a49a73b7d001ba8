/*
 * Sarvok: the device functions of the program and the document, built on
 * VARNMCA: finding and opening devices, numbered parameters, runs and their
 * spectra, and five event callbacks.
 *
 * Handle layout on 64-bit Linux
 *   VARNMCA handles are 32-bit ids into the library's handle table, never
 *   pointers, so they fit the record's signed 32-bit words unchanged.
 *   DeviceHandle stays 13 signed 32-bit words (52 bytes).  Word 2
 *   (ownerData) is free for the caller and holds a 32-bit id into the
 *   caller's own table, never a pointer: the device model keeps its
 *   companion state in such a table and stores the id there.  A channel
 *   reference passed to OpenDeviceEx is "channel://" followed by the channel
 *   handle in hexadecimal (with or without "0x"), as "%p" of the id prints it.
 *
 * Status codes: 0 success, -8 device cannot be opened, -15 a channel,
 * spectrum, ROI, HV node, parameter (or the clock) that the operation needs
 * is missing, -16 callback id above 4.  A VARNMCA failure is passed on
 * translated into these codes (see mapStatus); one the table does not know
 * becomes 1.
 * Times cross the API in seconds.
 *
 * Every function is called from one thread (the program's GUI thread); the
 * callbacks run synchronously inside the call that raises them.
 */
#ifndef SARVOK_H
#define SARVOK_H

#include <stdint.h>

#if defined(__GNUC__)
#define SARVOK_API __attribute__((visibility("default")))
#else
#define SARVOK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DeviceHandle {
    int32_t channelHandle;   /* 0  VARNMCA handle of the channel; 0: GetParam fails with -15 */
    int32_t spectrumIndex;   /* 1  index of the energy and MCS spectrum used */
    int32_t ownerData;       /* 2  never read by Sarvok; a 32-bit id of the caller's */
    int32_t clearEnabled;    /* 3  0: the clear functions return 0 at once */
    int32_t stopPending;     /* 4  set by the caller before its own stop */
    int32_t clearToggle;     /* 5  flipped by every board-level ClearAll */
    int32_t boardLevel;      /* 6  start, stop, status and ClearAll act on the board */
    int32_t skipStartStop;   /* 7  start and stop return 0 at once */
    int32_t presetsChanged;  /* 8  set by SetParam after preset and ROI writes */
    int32_t mcsMode;         /* 9  0 energy spectrum, 1 multichannel scaling */
    int32_t openedByAddress; /* 10 1 when opened from an address */
    int32_t deviceNumber;    /* 11 open index - 1000, when opened from an address */
    int32_t statusEvents;    /* 12 time-stamp resets seen by GetAcquisitionStatus */
} DeviceHandle;

typedef void (*DeviceCallback)(DeviceHandle* handle);

/* Callback ids. */
enum {
    SARVOK_EVENT_OPENED = 0,
    SARVOK_EVENT_CLOSING = 1,
    SARVOK_EVENT_RUNNING = 2,
    SARVOK_EVENT_STOPPED = 3,
    SARVOK_EVENT_STALE = 4
};

/* Numbered parameters of GetParam and SetParam (buffer type; units as the
 * numbered interface gives them).  Ids without a name are answered with
 * success and the buffer left zeroed. */
enum {
    SARVOK_PARAM_MODEL = 0,                /* text: "Kelto" for QR8831 boards, else "Tridel" */
    SARVOK_PARAM_SERIAL = 1,               /* text */
    SARVOK_PARAM_FIRMWARE = 2,             /* text "V<major>.<minor>.0" */
    SARVOK_PARAM_FIRMWARE_DATE = 3,        /* text: year, two-digit month, day in hexadecimal */
    SARVOK_PARAM_PRODUCTION_DATE = 4,      /* text */
    SARVOK_PARAM_MCS_MODE = 5,             /* int; SetParam copies it into the buffer */
    SARVOK_PARAM_BINS = 6,                 /* int */
    SARVOK_PARAM_LOWER_LEVEL = 7,          /* int: spectrum LLD, or SCA LLD in MCS mode */
    SARVOK_PARAM_UPPER_LEVEL = 8,          /* int */
    SARVOK_PARAM_PRESET_TIME = 9,          /* float s: live or real time stop, dwell time in MCS mode */
    SARVOK_PARAM_POLARITY = 11,            /* int: 1 positive */
    SARVOK_PARAM_COARSE_GAIN = 13,         /* int: log2 of the gain */
    SARVOK_PARAM_FINE_GAIN = 14,           /* int: (gain - 1) x 4095, to the nearest */
    SARVOK_PARAM_RISE_TIME = 15,           /* int, ADC samples */
    SARVOK_PARAM_FLAT_TOP = 16,            /* int, ADC samples */
    SARVOK_PARAM_POLE_ZERO = 17,           /* int, ADC samples */
    SARVOK_PARAM_THRESHOLD = 18,           /* int */
    SARVOK_PARAM_PILEUP_REJECTION = 20,    /* int: 1 when the peak hold-off is on */
    SARVOK_PARAM_HV = 21,                  /* float V, monitored */
    SARVOK_PARAM_HV_STATUS = 22,           /* int: 1 on */
    SARVOK_PARAM_ENERGY_CALIBRATION = 25,  /* three floats: offset, slope, quadratic term */
    SARVOK_PARAM_MCS_CHANNELS = 26,        /* int */
    SARVOK_PARAM_MCS_CURRENT_CHANNEL = 27, /* int */
    SARVOK_PARAM_COUNTS_PRESET = 28,       /* int */
    SARVOK_PARAM_COUNTS_REACHED = 29,      /* int: total counts or counts in the ROI, as the preset is */
    SARVOK_PARAM_PRESET_FLAGS = 30,        /* int, SARVOK_PRESET_* */
    SARVOK_PARAM_ROI_LOW = 31,             /* int, bin */
    SARVOK_PARAM_ROI_HIGH = 32,            /* int, bin */
    SARVOK_PARAM_INPUT_COUNT_RATE = 35,    /* int, counts per second */
    SARVOK_PARAM_ZERO_36 = 36,             /* int, always 0 */
    SARVOK_PARAM_PEAK_HOLDOFF = 39,        /* int, ADC samples */
    SARVOK_PARAM_TRIGGER_HOLDOFF = 40,     /* int, ADC samples */
    SARVOK_PARAM_ZERO_41 = 41,             /* int, always 0 */
    SARVOK_PARAM_ADC_RATE = 42,            /* int, samples per second */
    SARVOK_PARAM_HV_MAXIMUM = 44,          /* int, tenths of a volt */
    SARVOK_PARAM_FRONT_GPIO = 48,          /* int: mode in bits 0 to 6, polarity in bit 15 */
    SARVOK_PARAM_BACK_GPIO = 49,           /* int */
    SARVOK_PARAM_START_TIME = 252          /* text (DATETIME_MAXLEN bytes) */
};

/* Bits of SARVOK_PARAM_PRESET_FLAGS. */
enum {
    SARVOK_PRESET_LIVE = 1,  /* the time stop is a live-time stop */
    SARVOK_PRESET_TIME = 2,  /* a time stop is set */
    SARVOK_PRESET_COUNTS = 4 /* a counts stop is set */
};

/* Room for counts that ReadSpectrum fills: it never writes more, and
 * reports at most this many bins, whatever the device holds. */
#define SARVOK_SPECTRUM_MAXBINS 32768

SARVOK_API int FindDevicesEx(int first, int setDiscovery, int third);
SARVOK_API int FindDevices(int first);
SARVOK_API int GetDeviceInfo(int index, char* name, int nameSize, char* model, int modelSize, char* id, int idSize,
                             int* address);
SARVOK_API int GetDeviceInfoEx(int index, char* info, int infoSize, int* address);
SARVOK_API int OpenDeviceEx(const char* address, int index, DeviceHandle** out, int timeout);
SARVOK_API int OpenDevice(const char* address, int index, DeviceHandle** out);
SARVOK_API int CloseDevice(DeviceHandle* handle);
SARVOK_API int SetCallback(unsigned id, DeviceCallback fn);

SARVOK_API int GetParam(DeviceHandle* handle, int id, void* out, int outSize);
SARVOK_API int SetParam(DeviceHandle* handle, int id, void* value, int size);

SARVOK_API int StartAcquisition(DeviceHandle* handle);
SARVOK_API int StopAcquisition(DeviceHandle* handle);
SARVOK_API int GetAcquisitionStatus(DeviceHandle* handle, int* status);
SARVOK_API int ClearMemory(DeviceHandle* handle);
SARVOK_API int ClearTime(DeviceHandle* handle);
SARVOK_API int ClearAll(DeviceHandle* handle);
SARVOK_API int ReadSpectrum(DeviceHandle* handle, uint32_t* counts, int* bins, float* realTime, float* liveTime);
SARVOK_API int ReadListEvents(DeviceHandle* handle, void* a, void* b, void* c, int d);

SARVOK_API int SetTestMode(DeviceHandle* handle, int a, int b);
SARVOK_API int ArmScope(DeviceHandle* handle);
SARVOK_API int GetScopeStatus(DeviceHandle* handle, int* status);
SARVOK_API int ReadScope(DeviceHandle* handle, void* data);
SARVOK_API int ReadScopeEx(DeviceHandle* handle, void* data, int size, int* count);
SARVOK_API int SaveSettings(DeviceHandle* handle);
SARVOK_API int RestoreDefaults(DeviceHandle* handle);
SARVOK_API int SaveDefaults(DeviceHandle* handle);
SARVOK_API int DirectIO(DeviceHandle* handle, int a, void* b, int c);

#ifdef __cplusplus
}
#endif

#endif
