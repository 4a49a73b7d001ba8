// Marks the functions every spectrum import runs, from making the document
// and opening the file to the document's counts. The compiler keeps such functions together, so a
// process that has just started touches few pages of code for its first
// file: where the first touch of each page is costly (a virtual machine that
// fills its own page tables), that is a fifth of a small file's import.
#pragma once

#define VELOTRA_IMPORT_PATH __attribute__((hot))
