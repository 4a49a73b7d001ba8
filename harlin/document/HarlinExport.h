// Harlin is built with hidden symbols; only what is marked here is exported.
#pragma once

#if defined(__GNUC__)
#define HARLIN_EXPORT __attribute__((visibility("default")))
#else
#define HARLIN_EXPORT
#endif



