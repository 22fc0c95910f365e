// The main window's jog wheel and menu commands.

#include "za422ridu.h"

void Tza422ridf::connectcommands() {}
