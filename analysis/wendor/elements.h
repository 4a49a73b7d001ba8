// Small table of the chemical elements: symbols, names, K edges, K alpha
// lines and atomic weights, indexed by the atomic number Z.
#pragma once

#include <string>

// Names by Z: entry 0 is the empty text, 1 to 104 the English names, then
// null pointers.
extern "C" const char* const ElemNames[108];

// Two-character symbol with a terminating zero ("H " for hydrogen, "**" for
// Z = 0); entry 0 for Z outside 0 to 104.
const char* getChemicalSymbol(int z);
// English name of Z; the empty text for Z outside 0 to 104.
const char* getElemNames(int z);
// K-shell binding energy in keV; -1 for Z below 0 or above 103.
double getXrayEdgeK(int z);
// Intensity-weighted mean of K alpha 1 and 2 in keV; -1 without data.
double getXrayKAlphaLine(int z);
// Z of a symbol (only its first two characters count), or -1.
int getAtomicNumber(const char* symbol);
// Atomic weight of Z = 1 to 105, else 0.
double getAtomicWeight(int z);
// The mark of a nuclear state after the mass number: "" for the ground
// state, "m" for the first isomer, "m2" and on for the next.
std::string isomerMark(int state);
// Parses nuclide notations such as Co-60, 60Co, co60 or Tc99m.
bool decodeNuclide(std::string text, std::string* name, int* z, int* a);
// Walks a chemical formula; accepts every text.
bool decodeChemicalNotation(std::string text);
