// Marks the functions a spectrum import runs, from making the document and
// opening the file to the document's counts and the notes for the user. The
// compiler keeps such functions together, so a process that has just
// started touches few pages of code for its first file: where the first
// touch of each page is costly (a virtual machine that fills its own page
// tables), that is a fifth of a small file's import.
#pragma once

#define VELOTRA_IMPORT_PATH __attribute__((hot))

// An import-path function whose loop counts every byte of a large file, at
// the start of a 32-byte window: where its jumps fall within those windows
// decides the loop's speed, and code before it that grows moves them.
#define VELOTRA_IMPORT_LOOP __attribute__((hot, aligned(32)))
