/*
 * Hands the command line to velotraMain and returns its result as exit code.
 */
#include "Startup.h"

int main(int argc, char** argv) { return velotraMain(argc, argv); }
