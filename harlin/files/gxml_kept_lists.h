// Radiation lists kept between reads of the same library file.
#pragma once

#include "HarlinExport.h"

// While one lives, a radiation list read into a document's empty list takes
// the lines the same section gave before with the same nuclear data
// library, instead of looking each line up again. Made only where nothing
// can change that library while it lives (a batch's modal run); the kept
// lists go when the last one goes.
class HARLIN_EXPORT KeptRadiationLists {
 public:
  KeptRadiationLists();
  ~KeptRadiationLists();
  KeptRadiationLists(const KeptRadiationLists&) = delete;
  KeptRadiationLists& operator=(const KeptRadiationLists&) = delete;
};
