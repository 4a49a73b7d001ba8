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
 * cleared).  Counts in any set of bins over a run are Poisson
 * with mean recorded rate x real time x the bins' share of the response.
 * Presets (live time, real time, total counts, counts in ROI 0 of spectrum 0)
 * stop the run exactly when they are reached.
 */
#ifndef VARNMCA_SIM_H
#define VARNMCA_SIM_H

#include "varnmca.h"

#ifdef __cplusplus
extern "C" {
#endif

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
} VARN_SIM_DeviceConfig;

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

/* Per-call failures: the matching calls of operation op (VARN_SIM_OP_*)
 * whose data type or command equals selector (-1: any) fail with code after
 * skip matching calls have passed, count times (-1: until cleared).  A
 * failing handle lookup returns 0; a failing open reports code. */
VARNMCA_API void VARN_SIM_InjectFailure(int32_t op, int32_t selector, int32_t code, int32_t skip,
                                        int32_t count);
VARNMCA_API void VARN_SIM_ClearFailures(void);
/* Calls seen of operation op since the last reset (VARN_SIM_OP_ANY: all). */
VARNMCA_API int64_t VARN_SIM_CallCount(int32_t op);

#ifdef __cplusplus
}
#endif

#endif
