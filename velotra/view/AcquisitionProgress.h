// How far an acquisition or an MCS run has come, in percent.
#pragma once

// Progress in percent of an acquisition with the stop-mode word acqMode
// (bit 0 live time, bit 1 time preset, bit 2 counts preset, bit 3
// external): the larger of the time and counts parts that are set and can
// be formed; -1 when none can. A preset of 0 gives no part (there is
// nothing to reach); countsReached < 0 means the count could not be read.
int acquisitionProgress(int acqMode, double presetSeconds, int presetCounts, double liveSeconds,
                        double realSeconds, double countsReached);
// MCS progress: elapsed / total in percent, -1 when the total is not above 0.
int mcsProgress(double elapsedSeconds, double totalSeconds);
