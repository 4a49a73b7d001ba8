// The program's two resource bundles: the main one (built-in nuclear data
// library, icons, Qt's catalogues) and the image one (application icon,
// splash, banner). They live in a static library, so they are registered by
// this call rather than by a static initialiser the linker could drop.
#pragma once

void initVelotraResources();
