// Number conversion of texts in files, always with the C locale.
#pragma once

// Like C's atof (the longest leading number, 0 when there is none), but
// independent of the user's locale.
double harlinAtof(const char* text);
