/*
 * Tests the TComNumberF dialog. The tests cover how text in its combo box sets Tag, and how
 * showing it writes the current Tag while listing a port from a JY_COM environment variable. They
 * also cover where FormShow places the form relative to the pointer, and how ShowHook acts for the
 * user in ShowModal.
 */
#include "comnumberu.h"

#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

TEST(ComNumber, TagFromCharactersFourToSix)
{
    // Tag is taken from at most the three characters after the first three, so "COM1000" gives
    // 100, and text with no digits there gives 0.
    const struct { const char *text; int tag; } cases[] = {
        {"COM12", 12}, {"COM256", 256}, {"COM1000", 100}, {"Com", 0}, {"COM3", 3}, {"", 0}, {"COMx", 0},
    };
    TComNumberF f;
    for (const auto &c : cases) {
        f.Tag = 77;
        f.ComboBox1->lineEdit()->clear();
        QTest::keyClicks(f.ComboBox1->lineEdit(), QString::fromLatin1(c.text));
        // Typing nothing fires no change, so the handler is called directly to check that an empty
        // box gives 0.
        if (*c.text == 0)
            f.ComboBox1Change();
        EXPECT_EQ(f.Tag, c.tag) << c.text;
    }
}

TEST(ComNumber, ShowingKeepsTagAndListsOverrides)
{
    qputenv("JY_COM12", "/dev/pts/999");
    TComNumberF f;
    f.Tag = 1000;
    f.show();
    EXPECT_EQ(f.text(), "Com1000");
    EXPECT_EQ(f.Tag, 1000); // untouched without an edit
    EXPECT_GE(f.ComboBox1->findText("COM12"), 0);
    // Picking from the list gives its number, and closing keeps it.
    f.ComboBox1->setCurrentIndex(f.ComboBox1->findText("COM12"));
    EXPECT_EQ(f.Tag, 12);
    f.close();
    EXPECT_EQ(f.result(), 2);
    EXPECT_EQ(f.Tag, 12);
    EXPECT_EQ(f.text(), "COM12");
    qunsetenv("JY_COM12");
}

TEST(ComNumber, PlacedAtThePointerInsideTheDesktop)
{
    const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
    TComNumberF f;
    QCursor::setPos(desk.right() + 1, desk.bottom() + 1);
    if (QCursor::pos() != QPoint(desk.right() + 1, desk.bottom() + 1))
        GTEST_SKIP() << "the platform does not move the pointer";
    f.FormShow();
    // With the pointer just past the desktop's bottom-right corner, the form's right and bottom
    // edges land there, keeping it inside; elsewhere its top-left corner sits at the pointer.
    EXPECT_EQ(f.x() + f.width(), desk.right() + 1);
    EXPECT_EQ(f.y() + f.height(), desk.bottom() + 1);
    QCursor::setPos(10, 20);
    f.FormShow();
    EXPECT_EQ(f.pos(), QPoint(10, 20));
}

TEST(ComNumber, HookActsInPlaceOfTheUser)
{
    TComNumberF f;
    f.Tag = 4;
    QString seen;
    TComNumberF::ShowHook() = [&](TComNumberF &d) {
        seen = d.text();
        d.ComboBox1->setEditText("COM9");
    };
    f.ShowModal();
    TComNumberF::ShowHook() = nullptr;
    EXPECT_EQ(seen, "Com4");
    EXPECT_EQ(f.Tag, 9);
}
