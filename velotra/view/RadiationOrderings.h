// The orders of the radiation list: the six keys of its sort menu on the
// view's entries, and the orders in which the lookups arrange what the
// library returns. Sorts are in place and not stable.
#pragma once

#include <QList>

#include "HarlinRecords.h"

struct stALibRadiation;

// Sort keys 0 nuclide name, 1 energy, 2 intensity, 3 half-life, 4 proximity
// to lookupEnergy, 5 tagged first; any other key keeps the order.
void sortRadiationEntries(QList<stNucLib>& entries, int key, double lookupEnergy);

// Nuclide lookup: intensity descending, then half-life descending.
void sortNuclideLookup(std::vector<stALibRadiation>& records);
// Tag and candidate lookups: distance from energy ascending, then intensity
// descending.
void sortByProximity(std::vector<stALibRadiation>& records, double energy);
