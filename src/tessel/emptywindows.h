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

#undef JY_EMPTY_WINDOW
