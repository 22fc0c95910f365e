#pragma once
// The ways a user ends one of the small dialogs, for tables of closing cases.

#include <QDialog>
#include <QPushButton>
#include <QTest>

enum class Close { Ok, Return, Escape, CloseBox };

struct CloseCase {
    Close how;
    const char *name;
    int result; // the modal result it gives
};

// OK and Return confirm; Escape and the close box end with result 2.
inline constexpr CloseCase closeways[] = {
    {Close::Ok, "OK", 1}, {Close::Return, "Return", 1}, {Close::Escape, "Escape", 2}, {Close::CloseBox, "close box", 2}};

// Ends the dialog the given way; keys go to `focus` as a user's keys do.
inline void closeby(QDialog &d, Close how, QPushButton *ok, QWidget *focus)
{
    switch (how) {
    case Close::Ok:
        QTest::mouseClick(ok, Qt::LeftButton);
        break;
    case Close::Return:
        QTest::keyClick(focus, Qt::Key_Return);
        break;
    case Close::Escape:
        QTest::keyClick(focus, Qt::Key_Escape);
        break;
    case Close::CloseBox:
        d.close();
        break;
    }
}
