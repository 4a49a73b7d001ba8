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
 * Data types and fields (R read, W write)
 *   1 board information (board handle)
 *      0 R model name text (MODEL_NAME_MAXLEN)     2 R int32 channel count
 *      3,4,5 R uint16 first version major, minor, packed build date
 *      6,7,8 R uint16 second (firmware) version major, minor, packed date
 *        (packed date: ((year-2016) << 12) | (month << 8) | day)
 *      10 R uint32 serial number                   11 R int32 energy spectra per channel
 *      12 R int32 HV channel count                 15 R uint32 board status (0 ok)
 *      16 R uint64 ADC sample period in picoseconds
 *      18 R int32 trace count                      19 R int32 monitor output count
 *      20 R int32 ADC resolution in bits           21 R server version text (LIB_VERSION_MAXLEN)
 *      22 R int32 time-difference spectra (only on boards that have one)
 *   3 HV channel information: 0 R int32 range count
 *   4 HV range information: 21 R int32 range index, 22 R name text,
 *      23 R description text (both HVRANGEINFO_NAME_MAXLEN)
 *   5 collection: 0 R int32 count, 1 R VARN_MCA_HANDLE array (count entries)
 *   6 parameter information (parameter handle)
 *      0 R display name, 1 R codename, 3 R unit text (PARAMINFO_NAME_MAXLEN)
 *      2 R int32 flags: bit 0 settable while acquiring, 3 readable, 4 writeable
 *      5 R int32 unit power-of-ten exponent     6 R int32 type: 0 range, 1 list
 *      7,8,9 R double minimum, maximum, increment
 *      10 R uint32 list length  11 R double[PARAMINFO_LIST_MAXLEN] list numbers
 *      12, 13 R text arrays (PARAMINFO_LIST_MAXLEN x PARAMINFO_NAME_MAXLEN)
 *         list codenames and labels
 *   7 parameter value: 0 RW double, 1 RW value codename (list parameters),
 *      2 R value label
 *   8 energy spectrum information (spectrum handle)
 *      0 R uint32[ENERGYSPECTRUM_MAXLEN] counts (the first NBINS entries are written)
 *      1 R uint64 real time ns     2 R uint64 live time ns   3 R uint64 dead time ns
 *      4 R uint32 bin count        5 R uint32 1 while acquiring
 *      6 R uint64 total counts     7 RW int32 number of ROIs (1 to 8)
 *      8 RW save file path (ENERGYSPECTRUM_FULLPATH_MAXLEN)
 *      9 RW uint32 autosave period s          10 RW uint32 gain stabiliser enable
 *      11 RW sample identifier (SAMPLEID_MAXLEN)
 *      12 R start date and time, 13 R stop date and time (DATETIME_MAXLEN,
 *         "YYYY-MM-DDTHH:MM:SS" of the device clock; empty before a run)
 *   9 ROI information: 0 R uint64 counts between PARAM_ROI_LOW and PARAM_ROI_HIGH
 *   10 waveforms (channel handle): 0 R int16[WAVEFORM_MAXLEN] analog 1,
 *      1 R int16[] analog 2, 2 R uint8[] digital 1, 3 R uint8[] digital 2
 *   11 list mode (channel handle): 0 RW uint32 enable, 1 RW int32 save mode
 *      (0 ASCII file, 1 binary file, 2 memory), 2 RW save file path
 *      (LISTS_FULLPATH_MAXLEN), 3 RW uint32 data mask, 5 RW uint32 most events
 *      kept (0 to LISTS_DATA_MAXLEN), 6 R uint32 events returned by this read,
 *      7 R uint64[LISTS_DATA_MAXLEN] time stamps ps, 8 R uint16[] energies (bin),
 *      9 R uint32[] flags, 10 RW uint32 keep saturated, 11 RW uint32 keep skimmed.
 *      A read of field 6, 7, 8 or 9 hands out and drains the events gathered
 *      since the previous read.
 *   12 discovery (root handle): 0 W int32 discovery timeout ms,
 *      1 R int32 count, 2 R text array addresses, 3 R int32[] device ids
 *      (the serial numbers), 4 R text array device names (no blanks); arrays of
 *      DISCOVERY_LIST_MAXLEN entries, texts of DISCOVERY_NAME_MAXLEN bytes
 *   13 handle information (any handle): 0 R int32 kind, 1 R int32 index
 *      among the siblings of its kind, 2 R VARN_MCA_HANDLE parent
 *   14 MCS data (MCS spectrum handle): 0 R uint32[ENERGYSPECTRUM_MAXLEN] counts
 *      (PARAM_MCS_CHANNELS entries written), 1 R uint8 sweep status
 *      (0 idle, 1 sweeping, 2 ended), 2 R uint32 passes done
 *   15 time-difference spectrum information: 0 R uint64[DTSPECTRUM_MAXLEN]
 *      counts, 1 R uint64 entries, 2 RW uint32 enable, 3 RW uint32 reference channel
 *
 * Commands (inputs and outputs by mask bit, lowest first)
 *   1 start, 2 stop acquisition (channel or board)
 *   3 clear an energy spectrum (or every spectrum of a channel or board)
 *   4 register read (board): in 0 uint32 address, out 1 uint32* value
 *   5 register write (board): in 0 uint32 address, in 1 uint32 value
 *   7 save a named configuration (board): in 0 name; without it the
 *     power-on configuration is saved
 *   8 load a configuration (board): in 0 name, in 4 int32 reload HV settings
 *   9 list configurations (board): out 2 int32* count, out 3 text array
 *     (CONFIGSAVE_LIST_MAXLEN x CONFIGSAVE_FULLPATH_MAXLEN)
 *   10 delete a configuration (board): in 0 name; "__default" cannot be deleted
 *   11 start, 12 stop autoset (channel): in bit 0 offset, 1 threshold,
 *      2 pole-zero search, one int32 1 per bit
 *   13 HV on, 14 HV off (HV channel): ramps at the active range's ramp rates
 *   16 software sweep (MCS spectrum)          17 clear an MCS spectrum
 *   18 reset the gain stabiliser (spectrum)   19 clear a time-difference spectrum
 *   20 advance the sample changer (channel)
 *   22 device clock (board): in 0 text "YYYY-MM-DDTHH:MM:SS" sets it,
 *      out 0 char* (DATETIME_MAXLEN) reads it
 *   23 configuration text (board): out 0 takes two outputs, char* buffer of
 *      CONFIG_FILE_MAXLEN + 1 bytes and int32* length; in 0 takes two inputs,
 *      const char* text and int32 length.  One "key value" line per setting,
 *      the key being the node path and the codename ("CH0/SPEC0:PARAM_..."),
 *      ended by "$END".  An upload is checked whole before any value changes.
 *   Masks 0 unless given.  With empty masks, 23 answers whether the board
 *   supports it.
 *
 * Status registers (register read): (i * 256) | 0x1088 is the status of
 *   channel i (0x1088, 0x1188): bit 0 acquiring, bit 7 a time-stamp reset was
 *   seen since the last read of the register (cleared by the read), bit 9
 *   acquiring while bit 7 is set.  Other addresses read back what was written.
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

/* Opens "eth://" + address.  Returns the board handle (0 on failure) and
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
