// The document handle type of the gx API, as the docks' signals and slots
// declare it.
#pragma once

typedef void* HANDLE;
