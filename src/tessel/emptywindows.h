#pragma once
// Windows of the program that are created at start-up but have no contents yet.

#include <QDialog>

#define JY_EMPTY_WINDOW(Class, Name)                                                            \
    class Class : public QDialog {                                                              \
    public:                                                                                     \
        explicit Class(QWidget *parent = nullptr) : QDialog(parent) { setObjectName(QStringLiteral(Name)); } \
        int Tag = 0;                                                                            \
    };

JY_EMPTY_WINDOW(TKeypadF, "KeypadF")
JY_EMPTY_WINDOW(TGPOF, "GPOF")
JY_EMPTY_WINDOW(TtcenterF, "tcenterF")
JY_EMPTY_WINDOW(Tloopf, "loopf")
JY_EMPTY_WINDOW(TDefFormat, "DefFormat")
JY_EMPTY_WINDOW(TSetgainF, "SetgainF")
JY_EMPTY_WINDOW(TSelFormatF, "SelFormatF")

#undef JY_EMPTY_WINDOW
