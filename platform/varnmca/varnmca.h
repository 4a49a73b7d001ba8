/*
 * VARNMCA: the device library through which every digitiser is reached.
 *
 * This build is our own simulated digitiser with the maker's C interface, so
 * that discovery, connection, parameters, high voltage and acquisition run
 * for real without hardware.  The simulation controls are in varnmca_sim.h.
 *
 * Handles
 *   A handle is a 32-bit id into the library's handle table (never a
 *   pointer), 0 meaning "none".  Ids are positive (below 2^31) so that they
 *   fit the signed 32-bit words of Sarvok's device record, and they are not
 *   reused: a handle of a closed device stays invalid.  Every call looks its
 *   handle up; an unknown handle gives VARN_MCA_ERR_INVALID_HANDLE (or 0 from
 *   the handle-returning calls).
 *
 * Handle tree (kinds)
 *   0 library root (VARN_MCA_GetChildHandle(0, 0, 0))
 *   1 board          children: 2 channel, 3 HV channel, 6 trace,
 *                              15 monitor output, 16 time-difference spectrum
 *   2 channel        children: 9 energy spectrum, 10 MCS spectrum
 *   3 HV channel     children: 4 HV range
 *   9 energy spectrum children: 11 ROI
 *   7 parameter      child of any node above, by index or by codename
 *   8 collection     child of any node; its index is the kind of its items
 *                    (8 with index 7 lists the node's parameters)
 *   Open boards are also children of kind 1 of handle 0 or of the root, by
 *   the index the open call reported.
 *
 * Masks
 *   Masks are 64-bit: bit n selects field n.  GetData takes one output
 *   pointer per set bit, SetData one value per set bit, lowest bit first.
 *   SetData values travel as: 8-, 16- and 32-bit integers as int32_t (or
 *   uint32_t), 64-bit integers as int64_t/uint64_t, reals as double, texts
 *   as const char*.  A call checks every requested field before it writes
 *   any output, so a failed call leaves the outputs untouched.
 *   Text outputs are buffers of the field's *_MAXLEN bytes; an output that
 *   is an "array of texts" is a char** of the list length, each element
 *   pointing to a buffer of the text length.
 *
 * Data types, their fields, the commands with their inputs and outputs and
 * the status registers are the enumerations below (R read, W write);
 * VARN_MCA_FIELD(n) is the mask bit of field n.
 */
#ifndef VARNMCA_H
#define VARNMCA_H

#include <stdarg.h>
#include <stdint.h>

#if defined(__GNUC__)
#define VARNMCA_API __attribute__((visibility("default")))
#else
#define VARNMCA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t VARN_MCA_HANDLE;

enum {
    VARN_MCA_OK = 0,
    VARN_MCA_ERR_GENERIC = -1,
    VARN_MCA_ERR_INVALID_ARGUMENT = -2,  /* null output, bad path or text */
    VARN_MCA_ERR_INVALID_HANDLE = -3,
    VARN_MCA_ERR_OUT_OF_MEMORY = -4,
    VARN_MCA_ERR_NOT_FOUND = -5,         /* unknown address, name or key */
    VARN_MCA_ERR_NOT_PERMITTED = -6,     /* read-only, protected, or not while acquiring */
    VARN_MCA_ERR_COMMUNICATION = -7,     /* link to the device lost */
    VARN_MCA_ERR_TIMEOUT = -8,           /* device does not answer: link lost */
    VARN_MCA_ERR_BUSY = -9,
    VARN_MCA_ERR_INVALID_DATATYPE = -10, /* data type or field the handle lacks */
    VARN_MCA_ERR_OUT_OF_RANGE = -11,     /* value outside the range or list */
    VARN_MCA_ERR_INVALID_COMMAND = -12,  /* command the handle does not take */
    VARN_MCA_ERR_BAD_FORMAT = -13,       /* unreadable date or configuration text */
    VARN_MCA_ERR_FILE = -14,
    VARN_MCA_ERR_UNSUPPORTED = -15,      /* feature absent on this model */
    VARN_MCA_ERR_NOT_CONNECTED = -16,
    VARN_MCA_ERR_NOT_IMPLEMENTED = -17
};

enum {
    VARN_MCA_KIND_ROOT = 0, VARN_MCA_KIND_BOARD = 1, VARN_MCA_KIND_CHANNEL = 2,
    VARN_MCA_KIND_HVCHANNEL = 3, VARN_MCA_KIND_HVRANGE = 4, VARN_MCA_KIND_TRACE = 6,
    VARN_MCA_KIND_PARAMETER = 7, VARN_MCA_KIND_COLLECTION = 8,
    VARN_MCA_KIND_SPECTRUM = 9, VARN_MCA_KIND_MCS = 10, VARN_MCA_KIND_ROI = 11,
    VARN_MCA_KIND_MONOUT = 15, VARN_MCA_KIND_DTSPECTRUM = 16
};

enum {
    VARN_MCA_DATA_BOARDINFO = 1, VARN_MCA_DATA_HVCHINFO = 3, VARN_MCA_DATA_HVRANGEINFO = 4,
    VARN_MCA_DATA_COLLECTION = 5, VARN_MCA_DATA_PARAMINFO = 6, VARN_MCA_DATA_PARAMVALUE = 7,
    VARN_MCA_DATA_SPECTRUM = 8, VARN_MCA_DATA_ROI = 9, VARN_MCA_DATA_WAVEFORMS = 10,
    VARN_MCA_DATA_LISTS = 11, VARN_MCA_DATA_DISCOVERY = 12, VARN_MCA_DATA_HANDLEINFO = 13,
    VARN_MCA_DATA_MCS = 14, VARN_MCA_DATA_DTSPECTRUM = 15
};

enum {
    VARN_MCA_CMD_START = 1, VARN_MCA_CMD_STOP = 2, VARN_MCA_CMD_CLEAR = 3,
    VARN_MCA_CMD_REG_READ = 4, VARN_MCA_CMD_REG_WRITE = 5,
    VARN_MCA_CMD_CONFIG_SAVE = 7, VARN_MCA_CMD_CONFIG_LOAD = 8,
    VARN_MCA_CMD_CONFIG_LIST = 9, VARN_MCA_CMD_CONFIG_DELETE = 10,
    VARN_MCA_CMD_AUTOSET_START = 11, VARN_MCA_CMD_AUTOSET_STOP = 12,
    VARN_MCA_CMD_HV_ON = 13, VARN_MCA_CMD_HV_OFF = 14, VARN_MCA_CMD_SWEEP = 16,
    VARN_MCA_CMD_CLEAR_MCS = 17, VARN_MCA_CMD_GSTAB_RESET = 18, VARN_MCA_CMD_CLEAR_DT = 19,
    VARN_MCA_CMD_SAMPLE_ADVANCE = 20, VARN_MCA_CMD_CLOCK = 22, VARN_MCA_CMD_CONFIG_TEXT = 23
};

/* Mask bit of field n (or of command input or output n). */
#define VARN_MCA_FIELD(n) ((uint64_t)1 << (n))

/* 1 board information (board handle), all R.  Packed dates are
 * ((year - 2016) << 12) | (month << 8) | day. */
enum {
  VARN_MCA_BOARD_MODEL = 0,           /* text (MODEL_NAME_MAXLEN) */
  VARN_MCA_BOARD_CHANNELS = 2,        /* int32 */
  VARN_MCA_BOARD_VERSION_MAJOR = 3,   /* uint16, first version */
  VARN_MCA_BOARD_VERSION_MINOR = 4,   /* uint16 */
  VARN_MCA_BOARD_VERSION_DATE = 5,    /* uint16 packed date */
  VARN_MCA_BOARD_FIRMWARE_MAJOR = 6,  /* uint16, second (firmware) version */
  VARN_MCA_BOARD_FIRMWARE_MINOR = 7,  /* uint16 */
  VARN_MCA_BOARD_FIRMWARE_DATE = 8,   /* uint16 packed date */
  VARN_MCA_BOARD_SERIAL = 10,         /* uint32 serial number */
  VARN_MCA_BOARD_SPECTRA = 11,        /* int32 energy spectra per channel */
  VARN_MCA_BOARD_HVCHANNELS = 12,     /* int32 */
  VARN_MCA_BOARD_STATUS = 15,         /* uint32, 0 ok */
  VARN_MCA_BOARD_SAMPLE_PERIOD = 16,  /* uint64 ADC sample period in picoseconds */
  VARN_MCA_BOARD_TRACES = 18,         /* int32 */
  VARN_MCA_BOARD_MONOUTS = 19,        /* int32 monitor outputs */
  VARN_MCA_BOARD_ADC_BITS = 20,       /* int32 */
  VARN_MCA_BOARD_SERVER_VERSION = 21, /* text (LIB_VERSION_MAXLEN) */
  VARN_MCA_BOARD_DTSPECTRA = 22,      /* int32, only on boards that have one */
  /* int32, 1 on a board this library simulates; a library that drives
   * hardware does not know the field (VARN_MCA_ERR_UNSUPPORTED). */
  VARN_MCA_BOARD_SIMULATED = 23
};

/* 3 HV channel information, 4 HV range information, 5 collection; all R. */
enum {
    VARN_MCA_HVCH_RANGES = 0,          /* int32 range count */
    VARN_MCA_HVRANGE_INDEX = 21,       /* int32 */
    VARN_MCA_HVRANGE_NAME = 22,        /* text (HVRANGEINFO_NAME_MAXLEN) */
    VARN_MCA_HVRANGE_DESCRIPTION = 23, /* text (HVRANGEINFO_NAME_MAXLEN) */
    VARN_MCA_COLLECTION_COUNT = 0,     /* int32 */
    VARN_MCA_COLLECTION_ITEMS = 1      /* VARN_MCA_HANDLE[count] */
};

/* 6 parameter information (parameter handle), all R. */
enum {
    VARN_MCA_PARAMINFO_NAME = 0,            /* display name (PARAMINFO_NAME_MAXLEN) */
    VARN_MCA_PARAMINFO_CODENAME = 1,        /* text */
    VARN_MCA_PARAMINFO_FLAGS = 2,           /* int32: bit 0 settable while acquiring, 3 readable, 4 writeable */
    VARN_MCA_PARAMINFO_UNIT = 3,            /* text */
    VARN_MCA_PARAMINFO_EXPONENT = 5,        /* int32 unit power of ten */
    VARN_MCA_PARAMINFO_TYPE = 6,            /* int32: 0 range, 1 list */
    VARN_MCA_PARAMINFO_MIN = 7,             /* double */
    VARN_MCA_PARAMINFO_MAX = 8,             /* double */
    VARN_MCA_PARAMINFO_INCR = 9,            /* double */
    VARN_MCA_PARAMINFO_LIST_LENGTH = 10,    /* uint32 */
    VARN_MCA_PARAMINFO_LIST_NUMBERS = 11,   /* double[PARAMINFO_LIST_MAXLEN] */
    VARN_MCA_PARAMINFO_LIST_CODENAMES = 12, /* text array (PARAMINFO_LIST_MAXLEN x PARAMINFO_NAME_MAXLEN) */
    VARN_MCA_PARAMINFO_LIST_LABELS = 13     /* text array */
};

/* 7 parameter value. */
enum {
    VARN_MCA_PARAMVALUE_VALUE = 0,    /* RW double */
    VARN_MCA_PARAMVALUE_CODENAME = 1, /* RW text, list parameters */
    VARN_MCA_PARAMVALUE_LABEL = 2     /* R text */
};

/* 8 energy spectrum information (spectrum handle), 9 ROI information. */
enum {
    VARN_MCA_SPECTRUM_COUNTS = 0,           /* R uint32[ENERGYSPECTRUM_MAXLEN], the first NBINS written */
    VARN_MCA_SPECTRUM_REAL_TIME = 1,        /* R uint64 ns */
    VARN_MCA_SPECTRUM_LIVE_TIME = 2,        /* R uint64 ns */
    VARN_MCA_SPECTRUM_DEAD_TIME = 3,        /* R uint64 ns */
    VARN_MCA_SPECTRUM_BINS = 4,             /* R uint32 */
    VARN_MCA_SPECTRUM_ACQUIRING = 5,        /* R uint32, 1 while acquiring */
    VARN_MCA_SPECTRUM_TOTAL = 6,            /* R uint64 total counts */
    VARN_MCA_SPECTRUM_ROIS = 7,             /* RW int32 number of ROIs (0 to 8) */
    VARN_MCA_SPECTRUM_SAVE_PATH = 8,        /* RW text (ENERGYSPECTRUM_FULLPATH_MAXLEN) */
    VARN_MCA_SPECTRUM_AUTOSAVE = 9,         /* RW uint32 autosave period ms */
    VARN_MCA_SPECTRUM_GAIN_STABILISER = 10, /* RW uint32 enable */
    VARN_MCA_SPECTRUM_SAMPLE_ID = 11,       /* RW text (SAMPLEID_MAXLEN) */
    VARN_MCA_SPECTRUM_START_TIME = 12,      /* R text (DATETIME_MAXLEN), "YYYY-MM-DDTHH:MM:SS" */
    VARN_MCA_SPECTRUM_STOP_TIME = 13,       /* R text, device clock; both empty before a run */
    VARN_MCA_ROI_COUNTS = 0                 /* R uint64 counts between PARAM_ROI_LOW and PARAM_ROI_HIGH */
};

/* 10 waveforms (channel handle), all R, WAVEFORM_MAXLEN entries. */
enum {
    VARN_MCA_WAVE_ANALOG1 = 0,  /* int16[] */
    VARN_MCA_WAVE_ANALOG2 = 1,  /* int16[] */
    VARN_MCA_WAVE_DIGITAL1 = 2, /* uint8[] */
    VARN_MCA_WAVE_DIGITAL2 = 3  /* uint8[] */
};

/* 11 list mode (channel handle).  A read of the event count or of an event
 * array hands out and drains the events gathered since the previous read. */
enum {
    VARN_MCA_LISTS_ENABLE = 0,          /* RW uint32 */
    VARN_MCA_LISTS_SAVE_MODE = 1,       /* RW int32: 0 ASCII file, 1 binary file, 2 memory */
    VARN_MCA_LISTS_PATH = 2,            /* RW text (LISTS_FULLPATH_MAXLEN) */
    VARN_MCA_LISTS_DATA_MASK = 3,       /* RW uint32 */
    VARN_MCA_LISTS_MAX_EVENTS = 5,      /* RW uint32 most events kept (0 to LISTS_DATA_MAXLEN) */
    VARN_MCA_LISTS_EVENT_COUNT = 6,     /* R uint32 events returned by this read */
    VARN_MCA_LISTS_TIMES = 7,           /* R uint64[LISTS_DATA_MAXLEN] time stamps ps */
    VARN_MCA_LISTS_ENERGIES = 8,        /* R uint16[] energies (bin) */
    VARN_MCA_LISTS_FLAGS = 9,           /* R uint32[] */
    VARN_MCA_LISTS_KEEP_SATURATED = 10, /* RW uint32, on models that keep them */
    VARN_MCA_LISTS_KEEP_SKIMMED = 11    /* RW uint32, likewise */
};

/* 12 discovery (root handle); arrays of DISCOVERY_LIST_MAXLEN entries,
 * texts of DISCOVERY_NAME_MAXLEN bytes.  One entry per listing: a device
 * may answer more than once, at one address or at several. */
enum {
    VARN_MCA_DISCOVERY_TIMEOUT = 0,   /* W int32 ms */
    VARN_MCA_DISCOVERY_COUNT = 1,     /* R int32 */
    VARN_MCA_DISCOVERY_MODELS = 2,    /* R text array, the model codes */
    VARN_MCA_DISCOVERY_IDS = 3,       /* R int32[], the serial numbers */
    VARN_MCA_DISCOVERY_ADDRESSES = 4, /* R text array, no scheme or port */
    VARN_MCA_DISCOVERY_CHANNELS = 5   /* R int32[], input channels of each */
};

/* 13 handle information (any handle), 14 MCS data (MCS spectrum handle),
 * 15 time-difference spectrum information. */
enum {
    VARN_MCA_HANDLE_KIND = 0,      /* R int32 */
    VARN_MCA_HANDLE_INDEX = 1,     /* R int32 index among the siblings of its kind */
    VARN_MCA_HANDLE_PARENT = 2,    /* R VARN_MCA_HANDLE */
    VARN_MCA_MCS_COUNTS = 0,       /* R uint32[ENERGYSPECTRUM_MAXLEN], PARAM_MCS_CHANNELS written */
    VARN_MCA_MCS_SWEEP_STATUS = 1, /* R uint8, VARN_MCA_SWEEP_* */
    VARN_MCA_MCS_PASSES = 2,       /* R uint32 passes done */
    VARN_MCA_DT_COUNTS = 0,        /* R uint64[DTSPECTRUM_MAXLEN] */
    VARN_MCA_DT_ENTRIES = 1,       /* R uint64 */
    VARN_MCA_DT_ENABLE = 2,        /* RW uint32 */
    VARN_MCA_DT_REFERENCE = 3      /* RW uint32 reference channel */
};

enum { VARN_MCA_SWEEP_IDLE = 0, VARN_MCA_SWEEP_RUNNING = 1, VARN_MCA_SWEEP_ENDED = 2 };

/* Command inputs and outputs, by mask bit, lowest first; masks are 0 unless
 * given here.
 *   1 start, 2 stop acquisition (channel or board)
 *   3 clear an energy spectrum (or every spectrum of a channel or board)
 *   4 register read (board): in ADDRESS (uint32), out VALUE (uint32*)
 *   5 register write (board): in ADDRESS, in VALUE (uint32), and optionally
 *     in MASK (uint32): the register becomes (old & ~MASK) | (VALUE & MASK);
 *     the channels' status registers refuse writes (-6)
 *   7 save a named configuration (board): in NAME; without it the power-on
 *     configuration is saved
 *   8 load a configuration (board): in NAME, in RELOAD_HV (int32)
 *   9 list configurations (board): out COUNT (int32*), out NAMES (text array,
 *     CONFIGSAVE_LIST_MAXLEN x CONFIGSAVE_FULLPATH_MAXLEN)
 *   10 delete a configuration (board): in NAME; "__default" cannot be deleted
 *   11 start, 12 stop autoset (channel): in OFFSET, THRESHOLD, POLEZERO, one
 *      int32 1 per search asked for
 *   13 HV on, 14 HV off (HV channel): ramps at the active range's ramp rates
 *   16 software sweep (MCS spectrum)          17 clear an MCS spectrum
 *   18 reset the gain stabiliser (spectrum)   19 clear a time-difference spectrum
 *   20 advance the sample changer (channel)
 *   22 device clock (board): in TEXT "YYYY-MM-DDTHH:MM:SS" sets it, out TEXT
 *      (char*, DATETIME_MAXLEN) reads it
 *   23 configuration text (board): out TEXT takes two outputs, a char* buffer
 *      of CONFIG_FILE_MAXLEN + 1 bytes and an int32* length; in TEXT takes two
 *      inputs, const char* text and int32 length.  One "key value" line per
 *      setting, the key being the node path and the codename
 *      ("CH0/SPEC0:PARAM_..."), ended by "$END".  An upload is checked whole
 *      before any value changes; with empty masks the command answers whether
 *      the board supports it. */
enum {
  VARN_MCA_REG_ADDRESS = 0,
  VARN_MCA_REG_VALUE = 1,
  VARN_MCA_REG_MASK = 2,
  VARN_MCA_CONFIG_NAME = 0,
  VARN_MCA_CONFIG_COUNT = 2,
  VARN_MCA_CONFIG_NAMES = 3,
  VARN_MCA_CONFIG_RELOAD_HV = 4,
  VARN_MCA_AUTOSET_OFFSET = 0,
  VARN_MCA_AUTOSET_THRESHOLD = 1,
  VARN_MCA_AUTOSET_POLEZERO = 2,
  VARN_MCA_CLOCK_TEXT = 0,
  VARN_MCA_CONFIG_TEXT_DATA = 0
};

/* Status register of channel i (register read); other addresses read back
 * what was written. */
#define VARN_MCA_STATUS_REGISTER(i) (0x1088u | ((uint32_t)(i) << 8))
#define VARN_MCA_STATUS_ACQUIRING 0x1u            /* bit 0 */
#define VARN_MCA_STATUS_RESET_SEEN 0x80u          /* bit 7: a time-stamp reset since the last read, which clears it */
#define VARN_MCA_STATUS_ACQUIRING_AT_RESET 0x200u /* bit 9: acquiring while bit 7 is set */

/* Buffer sizes, read at run time by the callers. */
extern VARNMCA_API const int32_t DISCOVERY_LIST_MAXLEN;
extern VARNMCA_API const int32_t DISCOVERY_NAME_MAXLEN;
extern VARNMCA_API const int32_t MODEL_NAME_MAXLEN;
extern VARNMCA_API const int32_t LIB_VERSION_MAXLEN;
extern VARNMCA_API const int32_t DATETIME_MAXLEN;
extern VARNMCA_API const int32_t PARAMINFO_NAME_MAXLEN;
extern VARNMCA_API const int32_t PARAMINFO_LIST_MAXLEN;
extern VARNMCA_API const int32_t SAMPLEID_MAXLEN;
extern VARNMCA_API const int32_t ENERGYSPECTRUM_MAXLEN;
extern VARNMCA_API const int32_t ENERGYSPECTRUM_FULLPATH_MAXLEN;
extern VARNMCA_API const int32_t LISTS_FULLPATH_MAXLEN;
extern VARNMCA_API const int32_t LISTS_DATA_MAXLEN;
extern VARNMCA_API const int32_t WAVEFORM_MAXLEN;
extern VARNMCA_API const int32_t HVRANGEINFO_NAME_MAXLEN;
extern VARNMCA_API const int32_t CONFIGSAVE_LIST_MAXLEN;
extern VARNMCA_API const int32_t CONFIGSAVE_FULLPATH_MAXLEN;
extern VARNMCA_API const int32_t CONFIG_FILE_MAXLEN;
extern VARNMCA_API const int32_t DTSPECTRUM_MAXLEN;

/* Opens "eth://" + address, or "eth://" + address + ":" + port for a port
 * other than the default 56342.  Returns the board handle (0 on failure) and
 * sets *errorCode (0 on success) and *index (the board's index among the
 * open boards).  Opening an open board again returns the same handle; it
 * stays open until closed as many times. */
VARNMCA_API VARN_MCA_HANDLE VARN_MCA_OpenDevice(const char* path, int32_t* errorCode, int32_t* index);
VARNMCA_API int32_t VARN_MCA_CloseDevice(VARN_MCA_HANDLE board);

VARNMCA_API VARN_MCA_HANDLE VARN_MCA_GetChildHandle(VARN_MCA_HANDLE parent, int32_t kind, int32_t index);
VARNMCA_API VARN_MCA_HANDLE VARN_MCA_GetChildHandleByName(VARN_MCA_HANDLE parent, int32_t kind, const char* name);
VARNMCA_API VARN_MCA_HANDLE VARN_MCA_GetAncestorHandle(VARN_MCA_HANDLE handle, int32_t kind);

VARNMCA_API int32_t VARN_MCA_GetData(VARN_MCA_HANDLE handle, int32_t dataType, uint64_t mask, ...);
VARNMCA_API int32_t VARN_MCA_GetDataV(VARN_MCA_HANDLE handle, int32_t dataType, uint64_t mask, va_list args);
VARNMCA_API int32_t VARN_MCA_SetData(VARN_MCA_HANDLE handle, int32_t dataType, uint64_t mask, ...);
VARNMCA_API int32_t VARN_MCA_SetDataV(VARN_MCA_HANDLE handle, int32_t dataType, uint64_t mask, va_list args);
VARNMCA_API int32_t VARN_MCA_SendCommand(VARN_MCA_HANDLE handle, int32_t command, uint64_t inMask,
                                         uint64_t outMask, ...);
VARNMCA_API int32_t VARN_MCA_SendCommandV(VARN_MCA_HANDLE handle, int32_t command, uint64_t inMask,
                                          uint64_t outMask, va_list args);

#ifdef __cplusplus
}
#endif

#endif
