// The program's start: console, application object, single instance,
// identity, command line, data files and folders, translators, the main
// window, and then the window run or the silent run. Returns the exit code.
#pragma once

int velotraMain(int argc, char** argv);
