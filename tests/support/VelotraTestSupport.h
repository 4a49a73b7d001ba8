// What the test programs share: where the real spectra are, and private
// HOME, XDG and settings folders so that no user's files reach a test and
// parallel test programs never meet.
#pragma once

#include <QString>
#include <string>

namespace velotra_test {

// The folder of real spectra: $VELOTRA_TEST_DATA when set, else the data
// folder beside the project. Empty when that folder does not exist.
QString spectraDir();
// A file in that folder; empty when the folder is absent.
QString spectraFile(const QString& name);
std::string spectraPath(const std::string& name);

// True where the spectra must be present (scripts/test sets
// VELOTRA_REQUIRE_TEST_DATA=1 when it finds them): a missing folder then
// fails the test instead of skipping it.
bool spectraRequired();
// The text a skipped or failed test prints.
std::string missingSpectraMessage();

// Where pictures for a person to look at go: $VELOTRA_SCREENS when set,
// else screens/ in the build folder (made when missing). Never the source tree.
QString screensDir();

// The private home folder of this test program (HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_CACHE_HOME point into it). Made before main().
QString privateHome();

// The machine-wide settings store of this test program (a file of its
// private home, empty until set): one key at a time, or none at all.
void setMachineSetting(const QString& key, const QString& value);
void clearMachineSettings();

}  // namespace velotra_test
