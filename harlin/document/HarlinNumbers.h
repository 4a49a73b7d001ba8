// Number conversion of texts in files, always with the C locale.
#pragma once

// Like C's atof (the longest leading number, 0 when there is none), but
// independent of the user's locale.
double harlinAtof(const char* text);

#include <string>

// "%E"-style text of a value under the C locale. Values that are not
// finite are written "NaN", "INF" or "-INF", which harlinAtof reads back,
// never the platform's own spelling.
std::string harlinFormatE(double value, int precision = 6);
