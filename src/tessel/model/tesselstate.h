#pragma once
// State of the setup tool, owned by the program and passed to the windows that use it.

#include "kbdimages.h"
#include "kbdsettings.h"

struct TesselState {
    TMachineKbd machinekbd;
    TMonitorKbd monitorkbd;
    TKbdSettings kbdsettings;
    bool kbdchanged = false; // layout or data changed since the last load or save
    bool toprow = false;     // last key pressed or right-clicked is key1..key10
};
