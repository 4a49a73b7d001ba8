// Region building's sort order for peak positions.
#pragma once

// qsort comparison of two doubles: -1 when the first is smaller, 1 when it
// is larger, 0 otherwise.
int cmpdbl(const void* a, const void* b);
