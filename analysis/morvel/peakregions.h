// Region building's sort order for peak positions.
#pragma once

// Ascending order of doubles for qsort (-1, 0 or 1).
int cmpdbl(const void* a, const void* b);
