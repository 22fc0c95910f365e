#pragma once
// Port 1, which the programs open unless told otherwise, is a pty of the test process's own
// that takes what is written and answers nothing, so that no test opens a serial port of the
// machine (whose device may be in use, or real hardware). A test that points port 1 at a
// simulator points it back with restoreport1() when done.

#include <QString>

// The device of the process's own port 1; empty when no pty could be made (port 1 then
// names no device).
QString testport1();
// JY_COM1 names the process's own port 1 again.
void restoreport1();
