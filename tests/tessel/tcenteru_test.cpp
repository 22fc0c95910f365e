// The locate and loop dialogs: timecodes and lists in, the same bytes out unless
// the user changed them, and what typing and the lists give.

#include "closeways.h"
#include "loopu.h"
#include "tcenteru.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Types into a field as a user does, starting at the first digit.
void typeover(TTcEdit *e, const QString &keys, int from = 0)
{
    e->setFocus();
    e->setCursorPosition(from);
    QTest::keyClicks(e, keys);
}

TEST(TimecodeField, ShowsTheMaskAndReadsEmptyPlacesAsBlanks)
{
    TTcEdit e;
    EXPECT_EQ(e.displayText(), "__:__:__:__");
    EXPECT_EQ(e.tctext(), "  :  :  :  ");
    EXPECT_EQ(e.timecode(), (TTimecode{0, 0, 0, 0}));

    e.setTimecode({0x01, 0x23, 0x45, 0x12});
    EXPECT_EQ(e.displayText(), "01:23:45:12");
    EXPECT_EQ(e.tctext(), "01:23:45:12");

    // Emptied places read as 0, the later digits stay where they are.
    e.setCursorPosition(3);
    QTest::keyClick(&e, Qt::Key_Delete);
    EXPECT_EQ(e.tctext(), "01: 3:45:12");
    EXPECT_EQ(e.timecode(), (TTimecode{0x01, 0x03, 0x45, 0x12}));

    // Letters do not go in; digits overwrite.
    typeover(&e, QStringLiteral("a9"), 9);
    EXPECT_EQ(e.tctext(), "01: 3:45:92");
}

TEST(TimecodeField, BytesThatAreNoDigitsSurviveUnlessTheirFieldIsEdited)
{
    struct Case {
        TTimecode loaded;
        const char *keys; // typed from the first place; empty: nothing typed
        int from;
        TTimecode stored;
    };
    const Case cases[] = {
        {{0x10, 0x20, 0x30, 0x04}, "", 0, {0x10, 0x20, 0x30, 0x04}},
        {{0x1A, 0xFF, 0x00, 0xC9}, "", 0, {0x1A, 0xFF, 0x00, 0xC9}},
        {{0x1A, 0xFF, 0x00, 0xC9}, "12", 0, {0x12, 0xFF, 0x00, 0xC9}},     // hours typed
        {{0x1A, 0xFF, 0x00, 0xC9}, "07", 9, {0x1A, 0xFF, 0x00, 0x07}},     // frames typed
        {{0x1A, 0xFF, 0x00, 0xC9}, "5", 3, {0x1A, 0x50, 0x00, 0xC9}},      // one digit of a field
        {{0x99, 0x99, 0x99, 0x99}, "00000000", 0, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        TTcEdit e;
        e.setTimecode(c.loaded);
        if (*c.keys)
            typeover(&e, QString::fromLatin1(c.keys), c.from);
        EXPECT_EQ(e.timecode(), c.stored) << c.keys;
    }
}

TEST(LocateDialog, RoundTripAndEveryClose)
{
    for (const CloseCase &c : closeways) {
        TtcenterF d;
        EXPECT_EQ(d.windowTitle(), "tcenterF");
        d.tcdata->setTimecode({0x10, 0x20, 0x30, 0x04});
        d.show();
        EXPECT_EQ(d.focusWidget(), d.tcdata);
        EXPECT_EQ(d.tcdata->tctext(), "10:20:30:04");
        typeover(d.tcdata, QStringLiteral("5"), 10);
        closeby(d, c.how, d.BitBtn1, d.tcdata);
        EXPECT_FALSE(d.isVisible()) << c.name;
        EXPECT_EQ(d.result(), c.result) << c.name;
        // No Cancel: the typed frame is kept however the dialog was closed.
        EXPECT_EQ(d.tcdata->timecode(), (TTimecode{0x10, 0x20, 0x30, 0x05})) << c.name;
    }
}

TLoopBytes loopbytes(TTimecode in, TTimecode out, std::uint8_t b8, std::uint8_t b9)
{
    return {in[0], in[1], in[2], in[3], out[0], out[1], out[2], out[3], b8, b9};
}

TEST(LoopDialog, StartsWithTheFirstItemsAndItsCaption)
{
    Tloopf d;
    EXPECT_EQ(d.windowTitle(), "Enter `Loop Details");
    EXPECT_EQ(d.windowTitle().size(), 19);
    EXPECT_EQ(d.Machine->currentIndex(), 0);
    EXPECT_EQ(d.EndAction->currentIndex(), 0);
    EXPECT_EQ(d.EndDest->currentIndex(), 0);
    EXPECT_EQ(d.EndDest->count(), 16);
    EXPECT_EQ(d.EndDest->itemText(15), "Loop 16");
    EXPECT_EQ(d.EndAction->itemText(3), "Locate and Play");
    EXPECT_EQ(d.Machine->itemText(2), "A & B");
    d.show();
    EXPECT_EQ(d.focusWidget(), d.LoopStart);
}

TEST(LoopDialog, LoadsAndStoresTheLoopsBytes)
{
    struct Case {
        const char *name;
        TLoopBytes loaded;
        int machine, action, dest; // what the lists show; -1 nothing
        int setmachine, setaction, setdest; // the user's choice; -2 untouched
        TLoopBytes stored;
    };
    const TTimecode in{0x01, 0x02, 0x03, 0x04}, out{0x05, 0x06, 0x07, 0x08};
    const Case cases[] = {
        {"locate loop 6", loopbytes(in, out, 1, 0x52), 1, 2, 5, -2, -2, -2, loopbytes(in, out, 1, 0x52)},
        {"stop, loop 16", loopbytes(in, out, 1, 0x52), 1, 2, 5, -2, 1, 15, loopbytes(in, out, 1, 0xF1)},
        {"A & B", loopbytes(in, out, 0, 0x00), 0, 0, 0, 2, 3, -2, loopbytes(in, out, 2, 0x03)},
        // A clip number of the GPO editor in bytes 8-9 (0x1234): the machine and
        // the end action cannot show it, and give back what they were loaded with.
        {"clip kept", loopbytes(in, out, 0x12, 0x34), -1, -1, 3, -2, -2, -2, loopbytes(in, out, 0x12, 0x34)},
        {"clip 65535", loopbytes(in, out, 0xFF, 0xFF), -1, -1, 15, -2, -2, -2, loopbytes(in, out, 0xFF, 0xFF)},
        {"only the destination chosen", loopbytes(in, out, 0x12, 0x34), -1, -1, 3, -2, -2, 0,
         loopbytes(in, out, 0x12, 0x04)},
        {"only the machine chosen", loopbytes(in, out, 0x12, 0x34), -1, -1, 3, 1, -2, -2,
         loopbytes(in, out, 0x01, 0x34)},
        {"timecodes that are no digits", loopbytes({0xAB, 0, 0, 0}, {0, 0, 0, 0xFE}, 2, 0x30), 2, 0, 3, -2, -2, -2,
         loopbytes({0xAB, 0, 0, 0}, {0, 0, 0, 0xFE}, 2, 0x30)},
    };
    for (const Case &c : cases) {
        Tloopf d;
        d.setloop(c.loaded);
        EXPECT_EQ(d.Machine->currentIndex(), c.machine) << c.name;
        EXPECT_EQ(d.EndAction->currentIndex(), c.action) << c.name;
        EXPECT_EQ(d.EndDest->currentIndex(), c.dest) << c.name;
        if (c.setmachine != -2)
            d.Machine->setCurrentIndex(c.setmachine);
        if (c.setaction != -2)
            d.EndAction->setCurrentIndex(c.setaction);
        if (c.setdest != -2)
            d.EndDest->setCurrentIndex(c.setdest);
        EXPECT_EQ(d.loop(), c.stored) << c.name;
    }
}

TEST(LoopDialog, TypedTimecodesAndEveryClose)
{
    for (const CloseCase &c : closeways) {
        Tloopf d;
        d.setloop(loopbytes({0x10, 0x20, 0x30, 0x04}, {0x10, 0x21, 0, 0}, 0, 0x52));
        d.show();
        typeover(d.LoopStart, QStringLiteral("11"));
        typeover(d.LoopEnd, QStringLiteral("2"), 4);
        QTest::keyClick(d.EndAction, Qt::Key_Down); // "Locate and Play"
        closeby(d, c.how, d.BitBtn1, d.LoopEnd);
        EXPECT_FALSE(d.isVisible()) << c.name;
        EXPECT_EQ(d.result(), c.result) << c.name;
        EXPECT_EQ(d.loop(), loopbytes({0x11, 0x20, 0x30, 0x04}, {0x10, 0x22, 0, 0}, 0, 0x53)) << c.name;
    }
}

} // namespace
