// The timecode keypad: its checks, keys and arithmetic, the modal entry use,
// and the command use against a machine on a pseudo-terminal.

#include "KeypadU.h"
#include "mcnsim.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Fixture owning one keypad window, built fresh for each test. The layout test shows it starts
// with lasttc "00:00:00:00" and curpos, standard and mcncmd at 0.
class KeypadTest : public ::testing::Test {
protected:
    TKeypadF w;

    QString text() const { return w.entrytext(); }
    // Sets the entry's text directly, so no key handler runs and curpos is left as it was. text()
    // reads the text back through entrytext, which shows a blank place as '_' (see the check at
    // the `entered` assertion below).
    void enter(const QString &tc) { w.Entry->setText(tc); }
    void click(QPushButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
    // The digit keys are found by their object names, "k0" to "k9".
    QPushButton *digit(int d) { return w.findChild<QPushButton *>("k" + QString::number(d)); }

    // Shows the window modally; `inside` runs once the modal loop is up.
    int modal(const std::function<void()> &inside)
    {
        // A zero-delay timer fires only once exec() below has started its own event loop, so
        // `inside` runs while the window is modal. The reference captures are used before modal()
        // returns.
        QTimer::singleShot(0, &w, [&] {
            inside();
            // If the step left the window open, done(-1) ends the loop. exec() then returns -1, a
            // value none of the window's own closes give in these tests (OK 1, Abort 3, Escape 0).
            if (w.isVisible())
                w.done(-1); // the step did not close it
        });
        return w.exec();
    }
};

} // namespace

TEST_F(KeypadTest, ControlsSitWhereTheFormPutsThem)
{
    struct Row {
        const char *name, *caption;
        // Form coordinates inside the border. The check adds 4 on each axis, so kleft at (0, 0) is
        // expected at (4, 4) in the window.
        QRect place; // inside the 4-pixel border
        int pixels;
    } rows[] = {
        {"kleft", "<", {0, 0, 33, 33}, 24},        {"Kright", ">", {156, 0, 33, 33}, 24},
        {"tcdec", "-", {0, 40, 33, 33}, 24},       {"KReset", "RESET", {36, 40, 59, 33}, 16},
        {"knegate", "NEG", {96, 40, 59, 33}, 16},  {"tcinc", "+", {156, 40, 33, 33}, 24},
        {"k7", "7", {0, 80, 57, 35}, 19},          {"k8", "8", {68, 80, 57, 35}, 19},
        {"k9", "9", {132, 80, 57, 35}, 19},        {"k4", "4", {0, 120, 57, 35}, 19},
        {"k5", "5", {68, 120, 57, 35}, 19},        {"k6", "6", {132, 120, 57, 35}, 19},
        {"k1", "1", {0, 160, 57, 35}, 19},         {"k2", "2", {68, 160, 57, 35}, 19},
        {"k3", "3", {132, 160, 57, 35}, 19},       {"BitBtn1", "Abort", {0, 200, 57, 35}, -1},
        {"k0", "0", {68, 200, 57, 35}, 19},        {"kok", "OK", {132, 200, 57, 35}, 19},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        auto *b = w.findChild<QPushButton *>(r.name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), r.caption);
        EXPECT_EQ(b->geometry(), r.place.translated(4, 4));
        // A pixels value of -1 marks Abort, whose font size is not checked.
        if (r.pixels > 0) {
            EXPECT_EQ(b->font().pixelSize(), r.pixels);
        }
        // Only OK is reached by Tab.
        EXPECT_EQ(b->focusPolicy(), b == w.kok ? Qt::StrongFocus : Qt::ClickFocus);
        // With autoDefault off, Return pressed in the window is not taken by whichever button has
        // the focus.
        EXPECT_FALSE(b->autoDefault());
    }
    // The glyph, and the entry's fit to its timecode, come with the first showing.
    EXPECT_TRUE(w.BitBtn1->icon().isNull());
    w.show();
    EXPECT_FALSE(w.BitBtn1->icon().isNull());
    EXPECT_EQ(w.Entry->geometry(), QRect(42, 6, 111, 32));
    EXPECT_EQ(w.Entry->font().pixelSize(), 19);
    // The whole timecode shows inside the entry, whatever face the system has.
    EXPECT_LE(QFontMetrics(w.Entry->font()).horizontalAdvance("00:00:00:00"), w.Entry->width() - 6);
    EXPECT_EQ(text(), "00:00:00:00");
    EXPECT_EQ(w.windowTitle(), "Keypad");
    EXPECT_EQ(w.size(), QSize(197, 243));
    EXPECT_EQ(w.lasttc, "00:00:00:00");
    EXPECT_EQ(w.curpos, 0);
    EXPECT_EQ(w.standard, 0);
    EXPECT_EQ(w.mcncmd, 0);
}

TEST_F(KeypadTest, OkAcceptsOnlyTensDigitsInRange)
{
    struct Row {
        const char *tc;
        // This is the first character place found out of range. For "24:00:00:00" the hours tens 2
        // is allowed but 24 is not, so it is 1. For "30:00:00:00" the tens 3 gives 0. For
        // "00:00:00:30" the frames tens gives 9.
        int refusedAt; // -1: accepted
    } rows[] = {
        {"23:59:59:29", -1}, {"00:00:00:00", -1}, {"19:09:09:09", -1}, {"20:00:00:00", -1},
        {"24:00:00:00", 1},  {"30:00:00:00", 0},  {"00:60:00:00", 3},  {"00:00:00:30", 9},
        {"25:61:00:00", 1},  {"00:00:60:00", 6},  {"99:99:99:99", 0},  {"00:70:80:90", 3},
        // A place left blank in the entry is no digit.
        {"0_:00:00:00", 1},  {"00:00:_0:00", 6},  {"00:00:00:0_", 10}, {"__:__:__:__", 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.tc);
        TKeypadF k;
        const QString tc = r.tc;
        QString entered;
        // The showing puts lasttc into the entry, so the text is typed once it is up.
        QTimer::singleShot(0, &k, [&] {
            // Each '_' place is first typed as '0' and then deleted with the cursor on it, so the
            // masked entry holds a real blank there.
            k.Entry->setText(QString(tc).replace('_', '0'));
            for (int p = 0; p < tc.size(); ++p)
                if (tc[p] == '_') {
                    k.Entry->setCursorPosition(p);
                    QTest::keyClick(k.Entry, Qt::Key_Delete);
                }
            // The text is read before OK, so the assertion below proves the blanks were really in
            // the entry when OK ran.
            entered = k.entrytext();
            k.kokClick();
            if (k.isVisible())
                k.done(-1);
        });
        const int result = k.exec();
        ASSERT_EQ(entered, tc);
        if (r.refusedAt < 0) {
            EXPECT_EQ(result, 1);
            // An accepted OK copies the text into lasttc and moves curpos off the digits, to -1.
            EXPECT_EQ(k.lasttc, r.tc);
            EXPECT_EQ(k.curpos, -1);
        } else {
            EXPECT_EQ(result, -1) << "closed";
            // A refused OK leaves both curpos and the entry's cursor on the faulty place and keeps
            // lasttc.
            EXPECT_EQ(k.curpos, r.refusedAt);
            EXPECT_EQ(k.Entry->cursorPosition(), r.refusedAt);
            EXPECT_EQ(k.lasttc, "00:00:00:00");
        }
    }
}

TEST_F(KeypadTest, DigitKeysFillFromTheLeftAndStopAtTheLastFrameDigit)
{
    enter("98:76:54:32");
    w.curpos = 7;
    click(w.KReset);
    EXPECT_EQ(text(), "00:00:00:00");
    EXPECT_EQ(w.curpos, 0);
    // The digit places are 0, 1, 3, 4, 6, 7, 9 and 10. After each digit the cursor moves to the
    // next place, stepping over the colons at 2, 5 and 8. At place 10 it stays, so the eighth
    // digit leaves it at 10.
    const int after[] = {1, 3, 4, 6, 7, 9, 10, 10};
    for (int d = 1; d <= 8; ++d) {
        click(digit(d));
        EXPECT_EQ(w.curpos, after[d - 1]) << d;
    }
    EXPECT_EQ(text(), "12:34:56:78");
    // With the cursor held at 10, the next digit overwrites the last frame digit.
    click(digit(9));
    EXPECT_EQ(text(), "12:34:56:79");
    // 79 frames is refused at the frames tens place, 9. The cursor moves there and lasttc is
    // unchanged.
    w.kokClick();
    EXPECT_EQ(w.curpos, 9);
    EXPECT_EQ(w.lasttc, "00:00:00:00");
    // The 0 is written at place 9, giving frames 09.
    click(digit(0));
    EXPECT_EQ(text(), "12:34:56:09");
}

TEST_F(KeypadTest, CursorKeysStepOverTheColons)
{
    struct Row {
        int from;
        bool right;
        int to;
    } rows[] = {
        {10, true, 10}, {0, false, 0},  {3, false, 1},  {6, false, 4}, {9, false, 7}, {1, true, 3},
        {4, true, 6},   {7, true, 9},   {0, true, 1},   {9, true, 10}, {10, false, 9}, {4, false, 3},
        // Off the digits: after an accepted OK, at a colon, at the end.
        {-1, true, 0},  {-1, false, 0}, {2, true, 3},   {5, false, 4}, {11, false, 10}, {11, true, 11},
    };
    // Each row clicks once from curpos `from`. The colons at 2, 5 and 8 are stepped over: 3 left
    // gives 1, and 1 right gives 3. From -1 either key lands on 0. From 11, left gives 10 while
    // right stays at 11, and 10 right stays at 10.
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.from << (r.right ? " >" : " <"));
        w.curpos = r.from;
        click(r.right ? w.Kright : w.kleft);
        EXPECT_EQ(w.curpos, r.to);
        EXPECT_EQ(w.Entry->cursorPosition(), r.to);
    }
}

// A digit goes to the nearest digit place whatever the remembered cursor,
// never over a colon and never past the end.
TEST_F(KeypadTest, DigitKeyOffTheDigitsStillWritesADigit)
{
    // Each row uses its own window, because rows reach their start position by different routes:
    // an OK, a showing, the entry's exit handler, or a direct curpos.
    struct Row {
        const char *name;
        std::function<void(TKeypadF &)> place;
        const char *result;
        int curposAfter;
    } rows[] = {
        {"after an accepted OK", [](TKeypadF &k) { k.kokClick(); }, "51:02:03:04", 1},
        {"after an accepted OK and a new showing",
         [](TKeypadF &k) {
             k.kokClick();
             k.show();
         },
         "51:02:03:04", 1},
        {"at the end, taken on exit",
         [](TKeypadF &k) {
             k.Entry->setCursorPosition(11);
             // EntryExit takes the entry's cursor into curpos. 11 lies past the last digit, so the
             // 5 goes to place 10 and curpos stays 10.
             k.EntryExit();
         },
         "01:02:03:05", 10},
        {"at the first colon", [](TKeypadF &k) { k.curpos = 2; }, "01:52:03:04", 4},
        {"at the second colon", [](TKeypadF &k) { k.curpos = 5; }, "01:02:53:04", 7},
        {"at the third colon", [](TKeypadF &k) { k.curpos = 8; }, "01:02:03:54", 10},
        {"far past the end", [](TKeypadF &k) { k.curpos = 300; }, "01:02:03:05", 10},
        {"far before the start", [](TKeypadF &k) { k.curpos = -300; }, "51:02:03:04", 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TKeypadF k;
        k.Entry->setText("01:02:03:04");
        r.place(k);
        // Worked case: curpos 2 sits on a colon, so the 5 is written at place 3 and curpos moves
        // on to 4. A curpos of -1, -300 or 300 is pulled to place 0 or place 10.
        QTest::mouseClick(k.k5, Qt::LeftButton);
        EXPECT_EQ(k.entrytext(), r.result);
        EXPECT_EQ(k.curpos, r.curposAfter);
        // Hides the window, which the second row showed.
        k.hide();
    }
}

TEST_F(KeypadTest, FrameKeysAndNegateCountThroughTheDay)
{
    struct Row {
        std::uint8_t standard;
        const char *from;
        // A pointer to a button member picks the key pressed for each row.
        QPushButton *TKeypadF::*key;
        const char *to;
    } rows[] = {
        {0, "00:00:00:00", &TKeypadF::tcdec, "23:59:59:29"},
        {0, "23:59:59:29", &TKeypadF::tcinc, "00:00:00:00"},
        {0, "00:00:00:29", &TKeypadF::tcinc, "00:00:01:00"},
        {0, "00:00:01:00", &TKeypadF::tcdec, "00:00:00:29"},
        {0, "00:00:01:00", &TKeypadF::knegate, "23:59:59:00"},
        {0, "00:00:00:00", &TKeypadF::knegate, "00:00:00:00"},
        {0, "00:00:00:01", &TKeypadF::knegate, "23:59:59:29"},
        {0, "22:57:56:26", &TKeypadF::knegate, "01:02:03:04"},
        // The window's frame-rate code reaches the arithmetic.
        {1, "00:00:00:00", &TKeypadF::tcdec, "23:59:59:24"},
        {2, "00:00:00:23", &TKeypadF::tcinc, "00:00:01:00"},
    };
    // Negate gives the day minus the timecode. For "22:57:56:26", adding 01:02:03:04 carries to
    // exactly 24:00:00:00, so that is the expected result; zero stays zero.
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.from << " " << (w.*r.key)->text().toStdString());
        // standard picks the frame count: at 0 frames end at 29, at 1 they end at 24, and at 2
        // frame 23 rolls over to the next second.
        w.standard = r.standard;
        w.curpos = 4;
        enter(r.from);
        click(w.*r.key);
        EXPECT_EQ(text(), r.to);
        // These keys change only the text: curpos and lasttc are kept.
        EXPECT_EQ(w.curpos, 4);
        EXPECT_EQ(w.lasttc, "00:00:00:00");
    }
}

TEST_F(KeypadTest, EntryUseClosesWithOkOrAbortAndEscapeOnlyHides)
{
    // OK by the Return key: once, with the timecode kept for the next showing.
    int seen = 0;
    // Return with a valid timecode closes once with result 1, stores lasttc and sets curpos to -1.
    EXPECT_EQ(modal([&] {
                  enter("01:02:03:04");
                  QTest::keyClick(w.Entry, Qt::Key_Return);
                  ++seen;
              }),
              1);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(w.lasttc, "01:02:03:04");
    EXPECT_EQ(w.curpos, -1);

    QString shown;
    // The showing loaded lasttc into the entry, and Abort closes with result 3 without touching
    // lasttc.
    EXPECT_EQ(modal([&] {
                  shown = text();
                  click(w.BitBtn1);
              }),
              3);
    EXPECT_EQ(shown, "01:02:03:04");
    EXPECT_EQ(w.lasttc, "01:02:03:04");

    // Escape hides the window without a result and keeps lasttc.
    EXPECT_EQ(modal([&] {
                  // Escape gives result 0 and hides the window even though 05:06:07:08 is valid,
                  // and lasttc is not updated.
                  enter("05:06:07:08");
                  QTest::keyClick(w.Entry, Qt::Key_Escape);
              }),
              0);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.lasttc, "01:02:03:04");

    // A refused Return keeps the window open on the faulty digit.
    EXPECT_EQ(modal([&] {
                  // Minutes tens 7 is refused at place 3. The window stays open, so modal()'s
                  // done(-1) ends it.
                  enter("01:72:03:04");
                  QTest::keyClick(w.Entry, Qt::Key_Return);
              }),
              -1);
    EXPECT_EQ(w.curpos, 3);
    EXPECT_EQ(w.lasttc, "01:02:03:04");

    // The entry takes digits from the keyboard as its mask allows.
    EXPECT_EQ(modal([&] {
                  w.Entry->setCursorPosition(0);
                  // The showing loaded 01:02:03:04. '1' and '2' fill places 0 and 1, the cursor
                  // passes the colon, the mask refuses 'a', and '3' lands on place 3. That gives
                  // 12:32:03:04.
                  QTest::keyClicks(w.Entry, "12a3");
                  click(w.kok);
              }),
              1);
    EXPECT_EQ(w.lasttc, "12:32:03:04");
}

TEST_F(KeypadTest, ShowingPutsLasttcIntoTheEntryAndTheCursorBack)
{
    struct Row {
        const char *lasttc;
        int curpos, cursor;
    } rows[] = {
        {"01:02:03:04", 6, 6},
        {"23:59:59:29", 10, 10},
        {"12:34:56:12", 0, 0},
        {"00:00:00:01", -1, 0}, // after an accepted OK
        // Only the digit places come over; the colons stay.
        {"98x76y54z32", 3, 3},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.lasttc);
        // lasttc and curpos are set before show(), since the showing copies them into the entry.
        w.lasttc = r.lasttc;
        w.curpos = r.curpos;
        enter("11:11:11:11");
        w.show();
        EXPECT_EQ(text(), QString(r.lasttc).replace('x', ':').replace('y', ':').replace('z', ':'));
        // A curpos of -1 puts the entry's cursor at 0 but leaves curpos at -1.
        EXPECT_EQ(w.Entry->cursorPosition(), r.cursor);
        EXPECT_EQ(w.curpos, r.curpos);
        w.hide();
    }
}

TEST_F(KeypadTest, ShowingPlacesTheWindowAtTheMouseInsideTheDesktop)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // virtualGeometry spans every screen of the desktop, which is the area the window is kept
    // inside.
    const QRect desk = screen->virtualGeometry();
    // Where the window lands for a pointer; its frame is known once shown.
    struct Row {
        QPoint mouse;
        std::function<QPoint(QSize frame)> expected;
    } rows[] = {
        {desk.topLeft() + QPoint(10, 20), [&](QSize) { return desk.topLeft() + QPoint(10, 20); }},
        {desk.bottomRight(),
         [&](QSize f) {
             // With the pointer at the bottom-right, the window is pushed back until its right
             // edge meets the desktop's right edge and its bottom sits 50 pixels above the
             // desktop's bottom.
             return QPoint(desk.left() + desk.width() - f.width(), desk.top() + desk.height() - f.height() - 50);
         }},
        {QPoint(desk.left() + 5, desk.bottom() - 20),
         [&](QSize f) { return QPoint(desk.left() + 5, desk.top() + desk.height() - f.height() - 50); }},
    };
    for (const Row &r : rows) {
        QCursor::setPos(r.mouse);
        // Some platforms do not let a program move the pointer; the expectations would then be
        // meaningless.
        if (QCursor::pos() != r.mouse)
            GTEST_SKIP() << "this platform does not move the pointer";
        w.show();
        EXPECT_EQ(w.frameGeometry().topLeft(), r.expected(w.frameGeometry().size()));
        w.hide();
    }
}

namespace {

// The port number the keypad is told to use; it matches the JY_COM9 variable set below.
constexpr int machineport = 9;

class KeypadCommandTest : public KeypadTest {
protected:
    TMcnSim machine;

    void SetUp() override
    {
        ASSERT_TRUE(machine.isOpen());
        // JY_COM9 points port 9 at the simulated machine's pseudo-terminal. It must be set before
        // any OK opens the port.
        qputenv("JY_COM9", machine.slavePath().toLocal8Bit());
        w.mcnparam = machineport;
        // A non-zero mcncmd is a command waiting on the keypad; OK sends it with the entered
        // timecode.
        w.mcncmd = 0x31;
        w.show();
    }
    // Unset so the variable does not reach tests that follow.
    void TearDown() override { qunsetenv("JY_COM9"); }
};

} // namespace

TEST_F(KeypadCommandTest, OkSendsThePendingCommandOnceAndHides)
{
    enter("01:02:03:04");
    click(w.kok);
    // Exactly these bytes and exactly one frame: the command is sent once.
    EXPECT_EQ(machine.received_all, QByteArray::fromHex("2431040302015F"));
    EXPECT_EQ(machine.frames.size(), 1);
    // Sending clears mcncmd, which is why the next OK acts as plain entry use.
    EXPECT_EQ(w.mcncmd, 0);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.lasttc, "01:02:03:04");

    // Nothing pending any more: OK shown again is the entry use.
    w.show();
    click(w.kok);
    // No command is pending now, so OK just sets result 1 and sends nothing further.
    EXPECT_EQ(w.result(), 1);
    EXPECT_EQ(machine.frames.size(), 1);
}

TEST_F(KeypadCommandTest, AbortEscapeAndRefusedEntriesKeepTheCommandPending)
{
    struct Row {
        const char *name;
        std::function<void()> act;
        bool visible;
    } rows[] = {
        {"Abort", [this] { click(w.BitBtn1); }, false},
        {"Escape", [this] { QTest::keyClick(w.Entry, Qt::Key_Escape); }, false},
        {"OK on a faulty entry",
         [this] {
             enter("01:02:03:40");
             click(w.kok);
         },
         true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        w.show();
        // The result is reset before each row, so the check below shows that none of these acts
        // sets one, in contrast to Abort's 3 in entry use.
        w.setResult(0);
        r.act();
        EXPECT_EQ(w.isVisible(), r.visible);
        EXPECT_EQ(w.mcncmd, 0x31);
        EXPECT_EQ(w.result(), 0);
        EXPECT_EQ(w.lasttc, "00:00:00:00");
    }
    // Lets the device's reads run on the event loop, so any byte that had been written would
    // appear in received_all.
    QCoreApplication::processEvents();
    EXPECT_TRUE(machine.received_all.isEmpty());
}
