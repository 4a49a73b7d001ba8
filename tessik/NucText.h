#pragma once
// Text and number helpers shared by the store, the XML file and the import.
// Numbers are read and written independently of the process locale.
#include <cstddef>
#include <string>

namespace tessik {

// Copies at most size-1 characters and always terminates; a null source gives "".
void CopyText(char* dest, size_t size, const char* src);

// "%d"-like: leading blanks, sign, digits; false when nothing reads or it overflows.
bool ReadInt(const char* text, int* out, const char** end = nullptr);
// "%lf"-like under the C locale (also "nan", "inf", any exponent width).
bool ReadDouble(const char* text, double* out, const char** end = nullptr);

// Scientific form with at least six decimals and a three-digit exponent
// ("9.998850e+001"); more decimals only when a value needs them to read back exactly.
std::string FormatDouble(double v);
std::string FormatInt(int v);

} // namespace tessik
