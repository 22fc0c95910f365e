// The main window's keys as a test panel and as the editor of the definition.

#include "za422ridu.h"

void Tza422ridf::connectkeyediting() {}
