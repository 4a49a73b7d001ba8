/*
 * Controls of the simulated digitisers behind varnmca.h.
 *
 * The simulated network holds devices (one board each, two channels by
 * default).  A device keeps its state (spectra, times, settings, HV) while
 * it is closed; opening it only makes handles.
 *
 * Time is virtual.  In wall-clock mode (the default at load) every library
 * call first moves virtual time up to the time elapsed since load; in manual
 * mode (VARN_SIM_Reset sets it) time moves only by VARN_SIM_AdvanceTime.
 *
 * Detector model of a channel: each gamma line of the source gives a
 * Gaussian photopeak whose FWHM is sqrt(a + b E + c E^2) keV, and, unless
 * switched off, a Compton continuum up to the Compton edge, a backscatter
 * peak and single and double escape peaks above 1022 keV.  A line's rate is
 * the rate of photons that interact in the detector; a fraction
 * peakFraction(E) = 1 / (1 + (E / peakKnee)^peakSlope) of them lands in the
 * photopeak (1 when peakKnee is 0).  An optional flat background adds
 * backgroundRate counts per second over the whole range.
 * Energy to bin: E / fullScale * NBINS with fullScale = 12000 keV / (coarse
 * gain * fine gain), so the default gain 4 x 1.0 spans 3000 keV.
 * Dead time is non-paralysable: with an input rate R and dead time tau per
 * event, live time grows at 1 / (1 + R tau) of real time and the recorded
 * rate is R / (1 + R tau); PARAM_CH_ICR_COUNTS reads R, averaged over the
 * run's real time (0 before a run, kept after it until the spectrum is
 * cleared): a rate in counts per second whatever its name says, which the
 * readers above show and store as it is.  Counts in any set of bins over a run are Poisson
 * with mean recorded rate x real time x the bins' share of the response.
 * Presets (live time, real time, total counts, counts in ROI 0 of spectrum 0)
 * stop the run exactly when they are reached.
 *
 * Parameters
 *   Values cross the library as doubles only (parameter-value field 0), and
 *   list parameters also by their value codename (field 1); there is no
 *   integer path.  Ranges are checked against their bounds, lists against
 *   their numbers; a writeable parameter takes any value inside its range
 *   except where a register of coarser resolution stands behind it (below).
 *   Units are the device's: times in ns ("s", -9) unless given.
 *
 * Extending the simulator
 *   - a parameter: one add() in the build* function of its node kind
 *     (sim_model.cpp); a reading computed from the device state sets live,
 *     a setting with consequences sets onSet;
 *   - a device variant: a field of VARN_SIM_DeviceConfig (at the end, with
 *     its default in VARN_SIM_DefaultDeviceConfig and its check in
 *     VARN_SIM_AddDevice), read by the build* functions;
 *   - a record field: its reader (read* in varnmca.cpp) and, when it can be
 *     written, its argument type (writeType) and its write (writeField);
 *   - a command: one case of command() in varnmca.cpp, checking its target
 *     kind and masks as the others do;
 *   - a simulation control: a VARN_SIM_ function here, taking the library
 *     lock like the others.
 *
 *   Board: PARAM_ACQRUNNING (runs every channel), PARAM_WAVEFORMS,
 *     PARAM_RECLEN, PARAM_START_DELAY, PARAM_CONFIG_FILE_FORMAT (read only,
 *     0: named configurations), PARAM_DT_EXT_CLOCK (hasExtClock boards),
 *     and PARAM_AUTOSET_DCO/THR/TAU_RUNNING, set while that search runs on
 *     any channel of the board (each channel has its own as well).
 *   Channel, the lists as a lab digitiser offers them:
 *     TRUE/FALSE for every switch; POLARITY_POSITIVE/POLARITY_NEGATIVE for
 *     the input and every signal polarity; coarse gain x1 to x64 (GAIN_X*);
 *     PARAM_CH_ENERGY_FINE_GAIN 1 to 2 held in a 12-bit register: a write
 *     is rounded to the nearest 1/4096; PARAM_CH_BLINE_NSMEAN the samples of
 *     the baseline mean, 7 entries: 0 "Fixed", 16, 64, 256, 1024, 4096,
 *     16384 (codenames BLINE_NSMEAN_FIXED, BLINE_NSMEAN_<n>);
 *     PARAM_CH_STARTMODE START_MODE_SW, START_MODE_SYNC (hasExtClock boards
 *     only), START_MODE_GPIO_ON_LEVEL, START_MODE_GPIO_ON_TRG; the trigger
 *     enables (self, neighbour, GPIO, under- and over-saturation, inhibit,
 *     slow trigger), front-panel gate, inhibit and TRP enables with their
 *     levels (LEVEL_NIM, LEVEL_TTL), the GPIO inhibit, ADC inhibit, trigger
 *     delay and automatic trigger timeout, the SCA window with its live
 *     counts and rate (PARAM_CH_SCA_COUNTS, PARAM_CH_SCA_RATE, over the run
 *     so far), the sample changer (ready, level, polarities), baseline
 *     correction (value, enable, automatic), the autoset states, and on
 *     boards of two or more channels the coincidence settings
 *     (PARAM_CH_COINCWIN_LEN, neighbour and external trigger coincidence,
 *     modes TRG_MODE_COINC and TRG_MODE_ANTICOINC).
 *     Presets: PARAM_CH_STOP_MODE_LIVETIME, _TOTAL_COUNTS, _COUNTS_IN_ROI,
 *     and PARAM_CH_STOP_MODE_REALTIME, or on measurementTime devices
 *     PARAM_CH_MEASUREMENT_TIME_SLOW (the real-time stop) with
 *     PARAM_CH_MEASUREMENT_TIME_FAST (kept, not used by the physics).
 *   Energy spectrum: PARAM_ENERGY_SPECTRUM_NBINS 1024 to maxBins by powers
 *     of two (NBINS_<n>; 1k to 32k by default), the levels, the calibration
 *     and the gain stabiliser.  ROI: PARAM_ROI_LOW, PARAM_ROI_HIGH.
 *   HV channel: PARAM_HVCH_STATUS (bit 0 on, 1 ramping up, 2 ramping down,
 *     and the fault bits of VARN_SIM_SetHvFault), PARAM_HVCH_INH_LOGIC,
 *     PARAM_HVCH_POLARITY, PARAM_HVCH_ACTIVE_RANGE, whose value codenames are
 *     the range names of HV range information field 22 ("HVRANGE_5KV",
 *     "HVRANGE_1K5V").  HV range: set, limit, ramps, monitors, maximum.
 *   Configuration text (command 23): name=value lines, "\n" after each:
 *     ";Configuration of <model>_<serial>", "$BEGIN", "Model=<model>", the
 *     device's own entries from "FacilityCode" on (WorkingMode, FilesPath,
 *     DataFileExtension, MonthlyFolders, WD_request, LogLevel, list options,
 *     NROIs, ...), every writeable setting as "<path>:<codename>=<number>",
 *     then "$END".  An upload takes "name=value" or "name = value" lines
 *     (CR LF too), skips ";" comments and "$" markers and ends at the line
 *     holding "$END", which it needs; settings must be numbers in range, as
 *     for a stored configuration, and the device's own entries take any
 *     text.  A refused upload changes nothing.
 *   Traces and monitor output: probe lists whose labels are the maker's
 *     probe names (analog on traces, analog and digital on the monitor
 *     output).  MCS spectrum and time-difference spectrum: as before.
 *   Stored configurations (commands 7 to 10): "__default" first, then the
 *     saved names in the order of their first save; a save over a listed
 *     name replaces it in place.  A load refuses a running device (-9); on
 *     noHvReload devices a load whose RELOAD_HV is non-zero answers -6 and
 *     changes nothing, as boards that store no HV settings do.  A load
 *     writes only the settings it changes, so one that keeps the bin count
 *     keeps the counts.
 *   Settings files and registers:
 *     PARAM_CONFIG_FILE_FORMAT (read only) holds the device's
 *     configFileFormat, 0, 1 or 2; the number is only reported (whether
 *     command 23 answers is hasConfigText's).
 *     Register map: besides the status registers, two addresses stand for
 *     parameters, so that a register write is a parameter write and a read
 *     shows the parameter:
 *       VARN_SIM_REG_THRESHOLD(ch)  PARAM_CH_THRESHOLD of channel ch, as is;
 *       VARN_SIM_REG_HV_VSET(k)     PARAM_HVRANGE_VSET of the active range
 *                                   of HV channel k, in 0.1 V steps.
 *     A write under a mask changes the bits of the value read; a value the
 *     parameter refuses (out of range, not while running) is refused with
 *     the parameter's code and changes nothing.  Every other address keeps
 *     what was written (0 at first).
 */
#ifndef VARNMCA_SIM_H
#define VARNMCA_SIM_H

#include "varnmca.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers that mirror parameters (see the register map above). */
#define VARN_SIM_REG_THRESHOLD(ch) (0x1060u | ((uint32_t)(ch) << 8))
#define VARN_SIM_REG_HV_VSET(k) (0x2000u | ((uint32_t)(k) << 8))

typedef struct VARN_SIM_Line {
    double energyKeV;
    double rate; /* interacting photons per second */
} VARN_SIM_Line;

typedef struct VARN_SIM_Response {
    double fwhmA, fwhmB, fwhmC;  /* FWHM^2 = a + b E + c E^2, keV */
    double peakKnee;             /* keV; 0 puts every count in the photopeak */
    double peakSlope;
    int32_t continuum;           /* Compton continuum, backscatter and escape peaks */
    double backscatterFraction;  /* of the non-peak counts */
    double escapeFraction; /* single escape far above 1022 keV (it grows as ((E - 1022) / E)^2);
                              double escape is half of it */
    double backgroundRate;       /* counts per second, flat over the range */
    double deadTimeNs;           /* per recorded event */
} VARN_SIM_Response;

typedef struct VARN_SIM_DeviceConfig {
    uint32_t serial;
    char model[64];            /* "QL1100" family names as the maker's */
    char address[64];          /* empty: derived from the serial number */
    int32_t channels;          /* 1 to 8 */
    int32_t hvChannels;        /* 0 to channels */
    int32_t maxBins;           /* largest NBINS choice, 1024 to ENERGYSPECTRUM_MAXLEN */
    uint64_t samplePeriodPs;   /* 0 stands for a board that reports no clock */
    int32_t adcBits;
    int32_t hasDtSpectrum;
    int32_t hasConfigText;
    /* Variants; VARN_SIM_DefaultDeviceConfig gives the values in brackets. */
    int32_t rois;            /* device ROIs of each energy spectrum, 0 to 8 [1] */
    int32_t hasExtClock;     /* PARAM_DT_EXT_CLOCK and the SYNC start mode [0] */
    int32_t measurementTime; /* real-time stop on PARAM_CH_MEASUREMENT_TIME_SLOW [0] */
    int32_t listKeepFlags;   /* list-mode fields 10 and 11 (keep saturated, skimmed) [1] */
    int32_t port;            /* network port; 0 stands for the default [56342] */
    /* Stored configurations. */
    int32_t noHvReload;      /* a load (8) asking for the HV settings answers -6 [0] */
    /* Autoset. */
    int32_t noAutosetReliability; /* a board without PARAM_AUTOSET_TAU_RELIABILITY [0] */
    /* Settings files and registers. */
    int32_t configFileFormat; /* PARAM_CONFIG_FILE_FORMAT, 0 to 2 [0] */
    /* Signal inspector. */
    int32_t noMonOut;         /* a board without its monitor output MONOUT0 [0] */
} VARN_SIM_DeviceConfig;

/* Fault bits of an HV channel's status (VARN_SIM_SetHvFault).  Over-current
 * and the trip switch the output off, as a supply does; the others only
 * show.  Any of bits 1 to 11 may be set, ramp bits included, so that a test
 * can show any status word. */
enum {
    VARN_SIM_HV_OVERCURRENT = 0x8,
    VARN_SIM_HV_OVERVOLTAGE = 0x40,
    VARN_SIM_HV_TEMP_WARNING = 0x100,
    VARN_SIM_HV_TRIP = 0x200,
    VARN_SIM_HV_INHIBIT = 0x400
};

enum {
    VARN_SIM_OP_ANY = 0, VARN_SIM_OP_OPEN = 1, VARN_SIM_OP_CLOSE = 2,
    VARN_SIM_OP_GETCHILD = 3, VARN_SIM_OP_GETCHILDBYNAME = 4, VARN_SIM_OP_GETANCESTOR = 5,
    VARN_SIM_OP_GETDATA = 6, VARN_SIM_OP_SETDATA = 7, VARN_SIM_OP_COMMAND = 8
};

/* Closes every handle, empties the network, seeds the generator and
 * switches to manual time at 0. */
VARNMCA_API void VARN_SIM_Reset(uint64_t seed);
VARNMCA_API void VARN_SIM_Seed(uint64_t seed);
VARNMCA_API void VARN_SIM_SetManualTime(int32_t manual);
VARNMCA_API void VARN_SIM_AdvanceTime(double seconds);
VARNMCA_API double VARN_SIM_GetTime(void);

VARNMCA_API void VARN_SIM_DefaultDeviceConfig(VARN_SIM_DeviceConfig* config);
/* Adds a device to the network; 0 or an error (serial already present,
 * bad sizes).  Its channels get the default source (Cs-137, Co-60, K-40). */
VARNMCA_API int32_t VARN_SIM_AddDevice(const VARN_SIM_DeviceConfig* config);
VARNMCA_API int32_t VARN_SIM_RemoveDevice(uint32_t serial);

VARNMCA_API void VARN_SIM_DefaultResponse(VARN_SIM_Response* response);
VARNMCA_API int32_t VARN_SIM_SetSource(uint32_t serial, int32_t channel, const VARN_SIM_Line* lines,
                                       int32_t count);
VARNMCA_API int32_t VARN_SIM_SetResponse(uint32_t serial, int32_t channel, const VARN_SIM_Response* response);

/* Lost link: with a code of -7 or -8 every data and command call on the
 * device's handles fails with it, and opening it too; handle lookups still
 * work, as the tree is kept on the host.  0 restores the link. */
VARNMCA_API int32_t VARN_SIM_SetLinkLost(uint32_t serial, int32_t code);
/* Latches a time-stamp reset in the channel's status register. */
VARNMCA_API int32_t VARN_SIM_TimestampReset(uint32_t serial, int32_t channel);
/* Latches fault bits (VARN_SIM_HV_*, or any of bits 1 to 11) in the status
 * of HV channel hvChannel; 0 clears them. */
VARNMCA_API int32_t VARN_SIM_SetHvFault(uint32_t serial, int32_t hvChannel, uint32_t bits);
/* Sample changer of a channel: command 20 (advance) moves it for its move
 * time (3 s at first), during which the ready input is inactive;
 * PARAM_CH_SAMPLE_READY reads the input through PARAM_CH_SAMPLE_READY_-
 * POLARITY: 1 for a ready changer with a positive input, 0 with a negative
 * one, and the other way round while it moves. */
VARNMCA_API int32_t VARN_SIM_SetChangerMoveTime(uint32_t serial, int32_t channel, double seconds);

/* Discovery.  A device is listed once, at its address, unless listings
 * are added: each VARN_SIM_AddListing adds one more entry for it, at the
 * given address (its own again gives a duplicate listing, another one a
 * second way to the same board, which then opens by either address).
 * Opening takes "eth://address" for the device's port and
 * "eth://address:port" for any; a port that is not the device's finds
 * nothing.  Entries carry the model code, the serial number, the address
 * and the channel count, in discovery fields 2 to 5. */
VARNMCA_API int32_t VARN_SIM_AddListing(uint32_t serial, const char* address);

/* Autoset (commands 11 and 12 on a channel).  The searches run in the
 * device and refine their estimates every 0.25 s of virtual time; the
 * board's PARAM_AUTOSET_* readings (value, found, failure, stopped, the
 * warnings and PARAM_AUTOSET_TAU_RELIABILITY) show the channel that started
 * the last search, the channel's own show that channel.  A search reports
 * what it found in its value and never writes the setting itself; before it
 * has measured anything its value is the present setting.
 * Values come at the device's resolution: DC offset in 0.01 %, threshold
 * in whole LSB, pole zero in whole ns.
 *   DC offset: needs no pulse; converges on truth.dcOffsetPercent and is
 *     found after 2 s; fails after 1 s when that lies outside the setting's
 *     range (-50 to 50 %).
 *   Threshold and pole zero analyse the input pulses (the source's lines and
 *     the background, at most 2000 a second); with fewer than 50 after 5 s
 *     they fail (no source).  Threshold: ceil(5 truth.noiseLsb) within
 *     noise / sqrt(n), found after 400 pulses.  Pole zero: the mean of n
 *     single-pulse decay times of 5 % spread around truth.decayNs, so within
 *     5 % / sqrt(n); its grade is floor(100 (1 - exp(-n / 1500))), "High"
 *     (70) after about 1800 pulses; found after 20000 pulses.
 *   Warnings: input low rate below 10 pulses a second (also the threshold's
 *     low statistics while it searches), high rate above 300000, over range
 *     when the source's highest line lies beyond full scale (12000 keV /
 *     gains), under range when it lies below 5 % of it.
 * Truth at first: decay 50000 ns, DC offset 3 %, noise 8 LSB. */
typedef struct VARN_SIM_AutosetTruth {
    double decayNs;         /* the preamplifier's decay time, the one the pulses of the waveform read decay with (VARN_SIM_SetPulseShape sets it too) */
    double dcOffsetPercent; /* fine DC offset that puts the baseline at its target */
    double noiseLsb;        /* baseline noise, rms */
} VARN_SIM_AutosetTruth;
VARNMCA_API int32_t VARN_SIM_SetAutosetTruth(uint32_t serial, int32_t channel, const VARN_SIM_AutosetTruth* truth);

/* Sets the entry count of the device's time-difference spectrum. */
VARNMCA_API int32_t VARN_SIM_SetDtEntries(uint32_t serial, uint64_t entries);

/* Time-difference spectrum (boards with hasDtSpectrum): PARAM_DT_SPECTRUM_-
 * NBINS bins (16 to DTSPECTRUM_MAXLEN, 1024 at first) of PARAM_DT_SPECTRUM_-
 * STEP ns each (1 to 1000, 10 at first); bin g holds the time difference
 * -floor(NBINS / 2) * STEP + g * STEP, rounded to the nearest bin.  It fills
 * only while enabled (field 2) and while channels 0 and 1 both run, at 1 %
 * of the smaller of their input rates: three pairs in four are true
 * coincidences at PARAM_CH_TRIGGER_DELAY of the other channel minus that of
 * the reference channel (field 3), with a Gaussian jitter of 2 ns; the rest
 * are chance pairs spread evenly over all bins.  The coincidence window is
 * not applied: the whole range shows counts.  Command 19 empties it. */
/* Puts n counts (at most DTSPECTRUM_MAXLEN) into the first bins of the
 * device's time-difference spectrum and empties the others. */
VARNMCA_API int32_t VARN_SIM_SetDtCounts(uint32_t serial, const uint64_t* counts, int32_t n);

/* Per-call failures: the matching calls of operation op (VARN_SIM_OP_*)
 * whose data type or command equals selector (-1: any) fail with code after
 * skip matching calls have passed, count times (-1: until cleared).  A
 * failing handle lookup returns 0; a failing open reports code. */
VARNMCA_API void VARN_SIM_InjectFailure(int32_t op, int32_t selector, int32_t code, int32_t skip,
                                        int32_t count);
VARNMCA_API void VARN_SIM_ClearFailures(void);
/* Firmware that refuses a parameter: every later write of a parameter of
 * that codename, on any device, fails with code once the value is found in
 * range (code VARN_MCA_OK lifts the refusal; a reset lifts them all). */
VARNMCA_API void VARN_SIM_RefuseParameter(const char* codename, int32_t code);
/* Calls seen of operation op since the last reset (VARN_SIM_OP_ANY: all). */
VARNMCA_API int64_t VARN_SIM_CallCount(int32_t op);

/* List mode.  A channel with lists enabled keeps, while it runs, one event
 * per count the physics draws one at a time (time tag in ps since the
 * start, energy bin, flags 0), so at low rates the events of a run are
 * exactly the counts of its spectrum; at high rates the spectrum is filled
 * in bulk and the events are a sample of the same shape.  A read of the
 * event count, times, energies or flags hands the events over and forgets
 * them; at most DATA_PARAM_LIST_MAXNEVTS (or LISTS_DATA_MAXLEN) are kept.
 * VARN_SIM_PushListEvents appends events as given (null flags: 0), up to
 * the same limit, whether or not the channel runs; it returns how many it
 * kept, or a negative error.
 * MCS: PARAM_MCS_DWELL_TIME and PARAM_MCS_CHANNELS take 0, which a panel
 * writes when it switches MCS off; a dwell of 0 counts nothing.  When the
 * preset passes are done, PARAM_MCS_CURRENT_CHANNEL stays on the last
 * channel (channels - 1). */
VARNMCA_API int32_t VARN_SIM_PushListEvents(uint32_t serial, int32_t channel, const uint64_t* timesPs,
                                            const uint16_t* energies, const uint32_t* flags,
                                            int32_t count);
/* SYNC link and GPIO start input (sim_sync.cpp).
 * A channel whose PARAM_CH_STARTMODE is START_MODE_SYNC starts and stops
 * with any channel of its board's SYNC master; the start command does
 * nothing on it.  A channel in a GPIO start mode takes no start command
 * either (except on QR8831 boards, which arm the external start by
 * software) and follows its start input: START_MODE_GPIO_ON_LEVEL runs
 * while the input is active, START_MODE_GPIO_ON_TRG starts at an edge into
 * the active level and stops at the next such edge.  The input is active at
 * level 1 with PARAM_CH_START_SIN_POLARITY positive, at 0 with it negative;
 * it starts at 0.  A stop command is taken in every mode. */
/* Links the slave board to its master (linked 1) or unlinks it (0). */
VARNMCA_API int32_t VARN_SIM_SetSyncMaster(uint32_t slave, uint32_t master, int32_t linked);
/* Raises (1) or lowers (0) the channel's GPIO start input. */
VARNMCA_API int32_t VARN_SIM_SetGpioInput(uint32_t serial, int32_t channel, int32_t level);
/* Input range of a channel: PARAM_CH_INPUT_OVV reads TRUE while the DC
 * offset (PARAM_CH_FINE_DCOFFSET, percent of full scale) is 45 or more,
 * PARAM_CH_INPUT_UNV while it is -45 or less; the baseline then sits so
 * near an end of the ADC's range that the pulses no longer fit. */
/* Pulses of the waveform read (data type 10).  A record is the channel's
 * PARAM_CH_RECLEN long (at most WAVEFORM_MAXLEN samples) and, while self or
 * automatic trigger is on and the channel has a source, holds one pulse
 * triggered at PARAM_CH_PRETRG: a fast rise of pulseHeight ADC counts over
 * the baseline, decaying with the detector's own decayNs (50 us and 3000
 * at first), not with the set pole zero.  The baseline is
 * 2^adcBits x (0.5 + PARAM_CH_FINE_DCOFFSET / 100), with noise of 2 counts.
 * The probes of the four traces (two analog, two digital; traces 2 and 3
 * carry the digital probes DPROBE_TRIGGER_ACCEPT, DPROBE_PEAK_RUN,
 * DPROBE_PEAK_READY and DPROBE_BASELINE_FREEZE) choose what each buffer
 * holds: VPROBE_INPUT the input; VPROBE_TRAPEZOID and VPROBE_TRAPCORRECTED
 * twice the trapezoid of rise TRISE and flat top TFLAT, pole-zero corrected
 * with PARAM_CH_TRAP_POLEZERO (flat only when it equals the decay);
 * VPROBE_BASELINE twice the baseline; the triangles a trapezoid without a
 * flat top (fast: 8 samples).  Digital probes: the trigger gate (one rise
 * time from the trigger), the flat-top window, a 5-sample pulse at its end,
 * and the whole pulse.  PARAM_CH_INPUT_OVV reads TRUE when a pulse would
 * pass the top of the ADC range, PARAM_CH_INPUT_UNV when the baseline lies
 * below 0. */
VARNMCA_API int32_t VARN_SIM_SetPulseShape(uint32_t serial, int32_t channel, double decayNs,
                                           double height);

/* Sample changer advances: how many advance commands (20) the channel has
 * taken since the reset; a negative error for an unknown channel. */
VARNMCA_API int64_t VARN_SIM_ChangerAdvances(uint32_t serial, int32_t channel);

#ifdef __cplusplus
}
#endif

#endif
