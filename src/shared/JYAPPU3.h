#pragma once
// The start-up splash of the setup tool.

#include "JyAppU.h"

class TJyApp3 : public TJyAppBase
{
    Q_OBJECT
public:
    explicit TJyApp3(QWidget *parent = nullptr);
};

// Shows the splash modally; it continues by itself after three seconds on its Status page.
// Returns the modal result: 1 to go on, anything else asks the caller to end the program.
int ShowSplash();
