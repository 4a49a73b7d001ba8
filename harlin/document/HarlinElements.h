// The element table the material parser and the identification read. It is
// Wendor's table; the document library links it rather than keeping a copy.
#pragma once

int getAtomicNumber(char const* symbol);
double getAtomicWeight(int z);
