#pragma once
// Reads the laboratory nuclear data tables (tessik/data/nukedata, described in
// its FORMAT.md) into a Tessik store, so that the store's own writer produces
// the built-in library.
#include <string>

class CNUC;

namespace nukegen {

// Texts of the built-in library's root element.
extern const char* const kVersion;
extern const char* const kDate;
extern const char* const kNudatVersion;
extern const char* const kNudatDate;

// Fills an empty store from the four tables in `dir`. On a malformed table the
// result is false and `error` names the file, the line and the fault; the store
// then holds whatever was filed before the fault and must not be saved.
bool BuildStore(const std::string& dir, CNUC& store, std::string* error);

// Converts a half-life to seconds; the unit is one of ns, us, ms, s, m, h, d, y.
// False for an unknown unit.
bool HalfLifeSeconds(double value, const std::string& unit, double* seconds);

} // namespace nukegen
