// The level dialog: its text for each caller's zero and range, stepping, and
// that every way of closing keeps the stepped value.

#include "SetgainU.h"
#include "closeways.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class LevelDialog : public ::testing::Test {
protected:
    TSetgainF d;

    // open() sets the range and start before show(), because showing clamps Tag and writes the
    // Level text.
    void open(int zero, int max, int start)
    {
        d.gainzero = zero;
        d.gainmax = max;
        d.Tag = start;
        d.show();
    }
    void TearDown() override { TSetgainF::ShowHook() = nullptr; }
};

TEST_F(LevelDialog, ShowsTheValueRelativeToItsZero)
{
    struct Case {
        int zero, max, start;
        const char *text;
        int tag;
    };
    // The text is (Tag - zero) / 2 dB with a sign and one decimal: zero 30, start 27 gives -1.5dB.
    // A start above max is replaced by the zero, so 20 over a max of 16 opens at 8, +0.0dB.
    const Case cases[] = {
        {8, 16, 20, "+0.0dB", 8},     // above the range: opens at the zero
        {8, 16, 16, "+4.0dB", 16},
        {8, 16, 0, "-4.0dB", 0},
        {30, 60, 27, "-1.5dB", 27},
        {30, 60, 60, "+15.0dB", 60},
        {30, 60, 0, "-15.0dB", 0},
        {30, 60, 61, "+0.0dB", 30},
        {0, 12, 12, "+6.0dB", 12},
        {0, 6, 1, "+0.5dB", 1},
        {0, 80, 80, "+40.0dB", 80},
        {0, 240, 240, "+120.0dB", 240},
        {0, 240, 241, "+0.0dB", 0},
    };
    for (const Case &c : cases) {
        open(c.zero, c.max, c.start);
        EXPECT_EQ(d.Level->text(), QString::fromLatin1(c.text)) << c.zero << "/" << c.max << "/" << c.start;
        EXPECT_EQ(d.Tag, c.tag) << c.zero << "/" << c.max << "/" << c.start;
        d.hide();
    }
}

TEST_F(LevelDialog, StepsStopAtTheEndsOfTheRange)
{
    struct Case {
        int zero, max, start;
        int increases, decreases;
        int tag;
        const char *text;
    };
    const Case cases[] = {
        {8, 16, 15, 3, 0, 16, "+4.0dB"},    // stops at the maximum
        {8, 16, 1, 0, 3, 0, "-4.0dB"},      // stops at 0
        {30, 60, 2, 0, 5, 0, "-15.0dB"},    // the floor is 0, not the zero
        {30, 60, 30, 1, 0, 31, "+0.5dB"},
        {0, 12, 0, 0, 1, 0, "+0.0dB"},
        {0, 6, 5, 4, 2, 4, "+2.0dB"},
    };
    for (const Case &c : cases) {
        open(c.zero, c.max, c.start);
        // Each click moves Tag by one, 0.5dB, within 0 and max. Worked case: range 0..6 from 5,
        // the first increase reaches 6 and three more are held there, then two decreases give 4,
        // +2.0dB.
        for (int i = 0; i < c.increases; ++i)
            QTest::mouseClick(d.Increase, Qt::LeftButton);
        for (int i = 0; i < c.decreases; ++i)
            QTest::mouseClick(d.Decrease, Qt::LeftButton);
        EXPECT_EQ(d.Tag, c.tag) << c.zero << "/" << c.max << "/" << c.start;
        EXPECT_EQ(d.Level->text(), QString::fromLatin1(c.text));
        d.hide();
    }
}

TEST_F(LevelDialog, EveryCloseKeepsTheSteppedValue)
{
    for (const CloseCase &c : closeways) {
        open(30, 60, 30);
        EXPECT_EQ(d.focusWidget(), d.BitBtn1);
        // Two decreases from 30 leave Tag 28, -1.0dB. Every way of closing below must keep that
        // value.
        QTest::mouseClick(d.Decrease, Qt::LeftButton);
        QTest::mouseClick(d.Decrease, Qt::LeftButton);
        closeby(d, c.how, d.BitBtn1, d.Decrease); // Return confirms whichever button has the focus
        EXPECT_FALSE(d.isVisible()) << c.name;
        EXPECT_EQ(d.result(), c.result) << c.name;
        EXPECT_EQ(d.Tag, 28) << c.name;
        EXPECT_EQ(d.Level->text(), "-1.0dB") << c.name;
    }
}

TEST_F(LevelDialog, HookedShowingPreparesTheDialogAsAShowingDoes)
{
    d.gainzero = 8;
    d.gainmax = 16;
    d.Tag = 20;
    QString seen;
    TSetgainF::ShowHook() = [&](TSetgainF &g) {
        seen = g.Level->text();
        g.IncreaseClick();
        g.BitBtn1->click();
    };
    // ShowModal prepares the dialog before the hook runs. 20 is above 16, so Tag becomes 8 and
    // shows +0.0dB; one increase gives 9, and BitBtn1 closes with result 1.
    EXPECT_EQ(d.ShowModal(), 1);
    EXPECT_EQ(seen, "+0.0dB");
    EXPECT_EQ(d.Tag, 9);
}

} // namespace
