/*
 * Exercises the TJyeButton control and its TJyColors colour set with GoogleTest and QTest, driving
 * both through public setters, synthesised mouse and key events, and offscreen grabs. The colour
 * tests pin the indexed layout, where light state s of a group sits at s plus four times the
 * group, and check that OnChange fires only on real changes. The property tests fix the accepted
 * ranges of LitState, RingWidth and CornerRadius. The paint tests build a PaintFixture whose every
 * state has distinct colours, grab the widget, and inspect pixels directly or through countNear
 * and ringRun. The input tests record callback order with EventLog and compare it with expected
 * sequences.
 */
#include "JyeButton.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Reference colours matching the defaults that a new colour set and a new button report.
const QColor clSilver(0xC0, 0xC0, 0xC0), clBlack(0, 0, 0), clGray(0x80, 0x80, 0x80), clNavy(0, 0, 0x80);

// ------------------------------------------------------------------ colour set

TEST(JyColors, ValuesAtCreationAndIndexing)
{
    TJyColors c;
    // Walks every entry below Count, so a change in the number of entries or in their defaults
    // fails with the offending index in the message.
    for (int i = 0; i < TJyColors::Count; ++i) {
        const QColor want = i <= 3 || i == 12 ? clSilver : i == 13 ? clGray : clBlack;
        EXPECT_EQ(c.GetIndexedColor(i), want) << i;
    }
    c.setText_Dim2(Qt::red);
    // Text_Dim2 is index 10, state 2 of group 2, which is 2 + 4 * 2; PaintFixture writes s, s + 4
    // and s + 8 on the same layout.
    EXPECT_EQ(c.GetIndexedColor(2 + 4 * 2), QColor(Qt::red));
    c.SetIndexedColor(TJyColors::iRing_Lit, Qt::blue);
    EXPECT_EQ(c.Ring_Lit(), QColor(Qt::blue));
    c.SetIndexedColor(14, Qt::green);   // no such entry: ignored
    c.SetIndexedColor(-1, Qt::green);
    // After the write to index 14, that index still reads as an invalid QColor.
    EXPECT_FALSE(c.GetIndexedColor(14).isValid());
}

TEST(JyColors, OnChangeOnlyForNewValues)
{
    TJyColors c;
    // Records the sender of each notification, so the test can check both how many fired and that
    // each one carried the colour set itself.
    std::vector<TJyColors *> senders;
    c.OnChange = [&](TJyColors *s) { senders.push_back(s); };
    struct Step {
        int index;
        QColor value;
        bool fires;
    } steps[] = {
        {0, clSilver, false},   // equal to the value at creation
        {0, Qt::red, true},
        {0, Qt::red, false},
        {13, clGray, false},
        {13, Qt::white, true},
    };
    // Adding the bool adds 1 only on steps marked fires, so after the five steps the expected
    // count reaches 2.
    std::size_t fired = 0;
    for (const Step &s : steps) {
        c.SetIndexedColor(s.index, s.value);
        fired += s.fires;
        // ASSERT stops at the first step whose count diverges, and the message names that step's
        // index and colour.
        ASSERT_EQ(senders.size(), fired) << s.index << " " << s.value.name().toStdString();
    }
    for (TJyColors *s : senders)
        EXPECT_EQ(s, &c);
}

// ------------------------------------------------------------------ properties

TEST(JyeButton, ValuesAtCreation)
{
    TJyeButton b;
    // Later paint tests read pixels such as (2, 10) and (0, 10) on this default 80 by 20 size.
    EXPECT_EQ(b.width(), 80);
    EXPECT_EQ(b.height(), 20);
    EXPECT_EQ(b.CornerStyle(), jycRound);
    EXPECT_EQ(b.CornerRadius(), 2);
    EXPECT_FALSE(b.Lit());
    EXPECT_EQ(b.LitState(), 0);
    EXPECT_EQ(b.RingWidth(), 1);
    EXPECT_FALSE(b.Clear());
    EXPECT_TRUE(b.Caption().isEmpty());
    EXPECT_FALSE(b.Timedout());
    EXPECT_TRUE(b.TabStop());
    EXPECT_EQ(b.focusPolicy(), Qt::TabFocus);   // never focused by a click
}

TEST(JyeButton, LitAndLitStateSequences)
{
    struct Step {
        std::function<void(TJyeButton &)> write;
        bool lit;
        int state;
    };
    // Each helper returns a writer for one property, so a case is a list of writes, each followed
    // by the Lit and LitState it must leave.
    const auto lit = [](bool v) { return [v](TJyeButton &b) { b.setLit(v); }; };
    const auto state = [](int v) { return [v](TJyeButton &b) { b.setLitState(v); }; };
    struct Case {
        const char *name;
        std::vector<Step> steps;
    } cases[] = {
        {"Lit True gives state 3", {{lit(true), true, 3}}},
        {"state 0 keeps Lit; Lit True again changes nothing",
         {{lit(true), true, 3}, {state(0), true, 0}, {lit(true), true, 0}}},
        {"Lit False then True gives 3 again",
         {{lit(true), true, 3}, {state(0), true, 0}, {lit(false), false, 0}, {lit(true), true, 3}}},
        {"state 2 on an unlit button lights it", {{state(2), true, 2}}},
        {"state above 3 is refused", {{state(1), true, 1}, {state(4), true, 1}, {state(255), true, 1}}},
        {"negative state is refused", {{state(-1), false, 0}}},
        {"Lit False on state 2 gives 0", {{state(2), true, 2}, {lit(false), false, 0}}},
    };
    // Each case starts from a new button. Together they show Lit and LitState as linked but not
    // mirrored: lighting an unlit button picks state 3, any positive state lights it, state 0
    // keeps it lit, Lit False resets the state to 0, and states outside 0 to 3 leave both
    // untouched.
    for (const Case &c : cases) {
        TJyeButton b;
        int n = 0;
        for (const Step &s : c.steps) {
            s.write(b);
            EXPECT_EQ(b.Lit(), s.lit) << c.name << " step " << n;
            EXPECT_EQ(b.LitState(), s.state) << c.name << " step " << n;
            ++n;
        }
    }
}

TEST(JyeButton, RingWidthAndCornerRadiusWrites)
{
    struct Case {
        int write;
        int ring;
    } cases[] = {{4, 1}, {0, 0}, {3, 3}, {2, 2}, {100, 1}, {-1, 1}};
    for (const Case &c : cases) {
        TJyeButton b;
        b.setRingWidth(c.write);
        EXPECT_EQ(b.RingWidth(), c.ring) << c.write;
    }
    TJyeButton b;
    struct Radius {
        std::uint16_t write, read;
    } radii[] = {{0, 0}, {5, 5}, {32767, 32767}, {32768, 0}, {40000, 7232}};   // diameter kept in 16 bits
    // Worked values: 32768 doubles to 65536, which wraps to 0 in 16 bits; 40000 doubles to 80000,
    // wraps to 14464 and halves back to 7232.
    for (const Radius &r : radii) {
        b.setCornerRadius(r.write);
        EXPECT_EQ(b.CornerRadius(), r.read) << r.write;
    }
}

TEST(JyeButton, AssigningAColourSetCopiesTheEntries)
{
    TJyeButton b;
    TJyColors other;
    int otherChanges = 0;
    other.OnChange = [&](TJyColors *) { ++otherChanges; };
    other.setFill_Lit(Qt::red);
    other.setRing_Disabled(Qt::blue);
    // setColors copies the entries into the button's own set rather than adopting other.
    b.setColors(other);
    EXPECT_EQ(b.Colors().Fill_Lit(), QColor(Qt::red));
    EXPECT_EQ(b.Colors().Ring_Disabled(), QColor(Qt::blue));
    other.setFill_Lit(Qt::green);   // the button's set stays its own object
    EXPECT_EQ(b.Colors().Fill_Lit(), QColor(Qt::red));
    // Three notifications, all from writes to other itself: red, blue, then green. Copying into
    // the button fires none on other.
    EXPECT_EQ(otherChanges, 3);
}

// Counts the paints a shown button receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    // Returns false, so each paint still reaches the button and the filter only counts.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST(JyeButton, EffectiveColourWritesRepaint)
{
    QWidget form;
    auto *b = new TJyeButton(&form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    PaintCounter counter;
    b->installEventFilter(&counter);
    QApplication::processEvents();
    // Drains the paints caused by showing the form first, so only paints triggered by the colour
    // writes below are counted.
    counter.paints = 0;

    // Colors() reaches the button's live set, so a write through it acts on the button itself.
    b->Colors().setFill_Off(clSilver);   // equal: no repaint
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    b->Colors().setFill_Off(Qt::yellow);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    // (2, 10) lies inside the body of the default 80 by 20 button, clear of the one-pixel ring and
    // of any caption, so it shows the unlit fill.
    EXPECT_EQ(b->grab().toImage().pixelColor(2, 10), QColor(Qt::yellow));
}

// ------------------------------------------------------------------ painting

// A button whose every light state has colours of its own.
struct PaintFixture {
    QWidget form;
    TJyeButton *b;
    PaintFixture()
    {
        // A form background distinct from every fixture colour lets the Clear test find it pixel
        // by pixel.
        form.resize(200, 100);
        form.setAutoFillBackground(true);
        QPalette pal = form.palette();
        pal.setColor(QPalette::Window, QColor(0x11, 0x22, 0x33));
        form.setPalette(pal);
        b = new TJyeButton(&form);
        // An 80 by 24 size with a 16-pixel bold two-letter caption puts enough text pixels inside
        // the 72 by 16 text rectangle at (4, 4) for countNear to exceed 10.
        b->setGeometry(10, 10, 80, 24);
        QFont f = b->font();
        f.setPixelSize(16);
        f.setBold(true);
        b->setFont(f);
        b->setCaption("WW");
        // Gives each light state its own fill, ring and text, so any pixel tells which state was
        // drawn.
        for (int s = 0; s < 4; ++s) {
            b->Colors().SetIndexedColor(s, fill(s));
            b->Colors().SetIndexedColor(s + 4, ring(s));
            b->Colors().SetIndexedColor(s + 8, text(s));
        }
        // The disabled fill and ring differ from every state colour, so a disabled paint cannot
        // pass for an enabled one.
        b->Colors().setFill_Disabled(QColor(0x30, 0x30, 0x30));
        b->Colors().setRing_Disabled(QColor(0x60, 0x00, 0x60));
    }
    // Steps per state exceed countNear's tolerance: fills differ by 0x40 in red, rings by 0x30 in
    // green, and texts by 0x40 in green plus 0x10 in blue. For example, fill(1) is (0x60, 0xF0,
    // 0x10).
    static QColor fill(int s) { return QColor(0x40 * s + 0x20, 0xF0, 0x10); }
    static QColor ring(int s) { return QColor(0xF0, 0x30 * s, 0xE0); }
    static QColor text(int s) { return QColor(0x10, 0x40 * s, 0xA0 + 0x10 * s); }
    // Converting to RGB32 makes pixel reads compare opaque colours whatever format the grab
    // produced.
    QImage shot() const { return b->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// Pixels of the image that have (nearly) colour c inside r.
int countNear(const QImage &img, const QRect &r, const QColor &c)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor p = img.pixelColor(x, y);
            // A summed channel distance below 24 accepts anti-aliased text edges close to c while
            // still telling fixture colours apart. The bounds are inclusive because QRect's right
            // and bottom are the last pixels.
            if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 24)
                ++n;
        }
    return n;
}

// Width of the outline on the left edge of the middle row.
int ringRun(const QImage &img, const QColor &ringColour)
{
    int x = 0;
    // Stops at the first pixel that is not exactly ringColour, so anti-aliasing or the fill ends
    // the run; a row made entirely of ring colour returns the full width.
    while (x < img.width() && img.pixelColor(x, img.height() / 2) == ringColour)
        ++x;
    return x;
}

TEST(JyeButtonPaint, FillRingAndTextOfEachLightState)
{
    PaintFixture fx;
    for (int s = 0; s < 4; ++s) {
        fx.b->setLitState(s);
        const QImage img = fx.shot();
        SCOPED_TRACE(s);
        // On the 80 by 24 shot, x 0 and x 79 of row 12 and the top pixel of column 40 lie on the
        // ring.
        EXPECT_EQ(img.pixelColor(0, 12), fx.ring(s));         // ring, 1 pixel
        EXPECT_EQ(img.pixelColor(79, 12), fx.ring(s));
        EXPECT_EQ(img.pixelColor(40, 0), fx.ring(s));
        EXPECT_EQ(img.pixelColor(1, 12), fx.fill(s));         // body
        EXPECT_EQ(img.pixelColor(5, 5), fx.fill(s));          // the text rectangle is filled
        EXPECT_GT(countNear(img, QRect(4, 4, 72, 16), fx.text(s)), 10);
        EXPECT_EQ(fx.b->FontColor(), fx.text(s));             // the control's own font colour
        // No other state's text colour appears anywhere, so only the current state's text was
        // drawn.
        for (int other = 0; other < 4; ++other) {
            if (other != s) {
                EXPECT_EQ(countNear(img, img.rect(), fx.text(other)), 0) << other;
            }
        }
    }
}

TEST(JyeButtonPaint, DisabledLookKeepsTheLastTextColour)
{
    PaintFixture fx;
    fx.b->setLitState(2);
    // This grab paints the button while enabled, which stores text(2) as its font colour for the
    // disabled paint that follows.
    fx.shot();   // an enabled paint sets the font colour
    fx.b->setEnabled(false);
    const QImage img = fx.shot();
    EXPECT_EQ(img.pixelColor(0, 12), QColor(0x60, 0x00, 0x60));
    EXPECT_EQ(img.pixelColor(1, 12), QColor(0x30, 0x30, 0x30));
    EXPECT_EQ(img.pixelColor(5, 5), QColor(0x30, 0x30, 0x30));
    EXPECT_GT(countNear(img, QRect(4, 4, 72, 16), fx.text(2)), 10);

    // Never painted enabled: the colour its form gave it.
    TJyeButton fresh(&fx.form);
    fresh.setCaption("WW");
    fresh.setFont(fx.b->font());
    fresh.setFontColor(QColor(0xFF, 0x80, 0x00));
    fresh.setEnabled(false);
    const QImage img2 = fresh.grab().toImage();
    EXPECT_EQ(img2.pixelColor(0, 10), clGray);
    EXPECT_GT(countNear(img2, QRect(4, 4, 72, 12), QColor(0xFF, 0x80, 0x00)), 10);
}

TEST(JyeButtonPaint, RingWidthAndPress)
{
    // Visible ring pixels follow the pen rounded up by half, and a press adds 2 to the pen. Width
    // 1 gives pen 1 then 3 and runs 1 then 2; width 3 gives pen 3 then 5 and runs 2 then 3. Width
    // 0 still outlines the button, but in the fill colour.
    struct Case {
        int ringWidth;
        bool pressed;
        int run;           // outline pixels from the left edge
        bool fillColoured; // outline drawn in the fill colour
    } cases[] = {
        {1, false, 1, false}, {1, true, 2, false}, {3, false, 2, false}, {3, true, 3, false},
        {0, false, 1, true},  {0, true, 1, true},
    };
    for (const Case &c : cases) {
        PaintFixture fx;
        // The caption is cleared so no text pixels can interrupt the middle-row scan.
        fx.b->setCaption({});
        fx.b->setRingWidth(c.ringWidth);
        // The press is sent without a release, so the button is still drawn pressed when grabbed.
        if (c.pressed) {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), fx.b->mapToGlobal(QPointF(5, 5)),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(fx.b, &press);
        }
        const QImage img = fx.shot();
        SCOPED_TRACE(testing::Message() << c.ringWidth << " " << c.pressed);
        const QColor outline = c.fillColoured ? fx.fill(0) : fx.ring(0);
        // With width 0 the ring colour must be absent everywhere and the edge pixel is fill, so no
        // run is measured.
        if (c.fillColoured) {
            EXPECT_EQ(countNear(img, img.rect(), fx.ring(0)), 0);
            EXPECT_EQ(img.pixelColor(0, 12), fx.fill(0));
        } else {
            EXPECT_EQ(ringRun(img, outline), c.run);
        }
    }
    // Pressing widens the ring by two: the pen goes from 1 to 3 pixels, half of it outside.
    PaintFixture fx;
    fx.b->setRingWidth(2);
    const int idle = countNear(fx.shot(), QRect(0, 0, 80, 24), fx.ring(0));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), fx.b->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(fx.b, &press);
    EXPECT_GT(countNear(fx.shot(), QRect(0, 0, 80, 24), fx.ring(0)), idle);
}

TEST(JyeButtonPaint, FocusRingIsDottedAndRoundedEvenOnSquareButtons)
{
    PaintFixture fx;
    fx.b->setCaption({});
    fx.b->setCornerStyle(jycSquare);
    fx.b->setCornerRadius(6);
    fx.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fx.form));
    fx.b->clearFocus();   // a shown form focuses its first control
    QImage img = fx.shot();
    // While unfocused, no ring colour appears inside the two-pixel inset, so no focus ring is
    // drawn.
    EXPECT_EQ(countNear(img, QRect(2, 2, 76, 20), fx.ring(0)), 0);
    EXPECT_EQ(img.pixelColor(0, 0), fx.ring(0));   // square body

    // Activating the window lets setFocus take effect; qWaitFor covers focus arriving through
    // queued events.
    fx.form.activateWindow();
    fx.b->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fx.b->hasFocus(); }));
    img = fx.shot();
    // Row 2, from x 10 to 69, runs along the top of the focus ring, clear of its corners.
    const int onRow = countNear(img, QRect(10, 2, 60, 1), fx.ring(0));
    EXPECT_GT(onRow, 10);                                   // dotted: some of the row
    EXPECT_LT(onRow, 60);                                   // but not all of it
    // Although the body is square, (2, 2) is fill, so the focus ring's corner is rounded.
    EXPECT_EQ(img.pixelColor(2, 2), fx.fill(0));            // rounded corner of the ring
    EXPECT_EQ(img.pixelColor(0, 0), fx.ring(0));
}

TEST(JyeButtonPaint, ClearShowsOnlyTheParentBackground)
{
    PaintFixture fx;
    fx.b->setClear(true);
    const QImage img = fx.shot();
    // Every pixel matches the form background, so the button painted nothing of its own.
    EXPECT_EQ(countNear(img, img.rect(), QColor(0x11, 0x22, 0x33)), img.width() * img.height());
    int clicks = 0;
    fx.b->OnClick = [&](TJyeButton *) { ++clicks; };
    // mouseClick sends both press and release at (5, 5).
    QTest::mouseClick(fx.b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);   // invisible but still working
}

TEST(JyeButtonPaint, WideCaptionIsClippedToTheTextRectangle)
{
    PaintFixture fx;
    fx.b->setCaption("WWWWWWWWWWWWWWWWWW");
    const QImage img = fx.shot();
    const QColor text = fx.text(0);
    // No text colour appears in the 4-pixel margins on either side, so the over-wide caption is
    // clipped to the text rectangle.
    EXPECT_EQ(countNear(img, QRect(0, 0, 4, 24), text), 0);
    EXPECT_EQ(countNear(img, QRect(76, 0, 4, 24), text), 0);
    EXPECT_GT(countNear(img, QRect(4, 4, 4, 16), text), 0);   // starts left of the rectangle
}

// ------------------------------------------------------------------ input

struct EventLog {
    std::vector<std::string> events;
    explicit EventLog(TJyeButton &b)
    {
        // Each callback appends a tag, so a case compares the whole order of notifications; upd1
        // and upd0 carry OnUpdTimer's flag.
        b.OnClick = [this](TJyeButton *) { events.push_back("click"); };
        b.OnRightClick = [this](TJyeButton *) { events.push_back("right"); };
        b.OnUpdTimer = [this](TJyeButton *, bool d) { events.push_back(d ? "upd1" : "upd0"); };
        b.OnMouseDown = [this](TJyeButton *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
            events.push_back("down");
        };
        b.OnMouseUp = [this](TJyeButton *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
            events.push_back("up");
        };
    }
};

void mouse(TJyeButton &b, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at = {5, 5})
{
    // held is the button state after the event, as Qt reports it. sendEvent delivers
    // synchronously, so the callbacks have run when it returns.
    QMouseEvent e(type, QPointF(at), b.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&b, &e);
}

TEST(JyeButtonInput, PressAndRelease)
{
    using Act = std::function<void(TJyeButton &)>;
    const auto press = [](Qt::MouseButton b, Qt::MouseButtons held) {
        return Act([=](TJyeButton &w) { mouse(w, QEvent::MouseButtonPress, b, held); });
    };
    const auto release = [](Qt::MouseButton b, Qt::MouseButtons held, QPoint at = {5, 5}) {
        return Act([=](TJyeButton &w) { mouse(w, QEvent::MouseButtonRelease, b, held, at); });
    };
    const auto dbl = [](Qt::MouseButton b) {
        return Act([=](TJyeButton &w) { mouse(w, QEvent::MouseButtonDblClick, b, b); });
    };
    const auto timedout = Act([](TJyeButton &w) { w.setTimedout(true); });
    const Qt::MouseButtons none, L = Qt::LeftButton, R = Qt::RightButton, LR = L | R;
    // From the table: a left release fires click before upd0 and up, and a right release fires
    // right. The middle button only starts and ends the press. With both held, the right release
    // ends the press and fires both clicks, leaving the left release only up. A left press ended
    // by setTimedout reports right and no upd0. A double click acts as a second press, and only
    // the left button clicks when released outside.
    struct Case {
        const char *name;
        std::vector<Act> acts;
        std::vector<std::string> events;
    } cases[] = {
        {"left", {press(Qt::LeftButton, L), release(Qt::LeftButton, none)},
         {"down", "upd1", "click", "upd0", "up"}},
        {"right", {press(Qt::RightButton, R), release(Qt::RightButton, none)},
         {"down", "upd1", "right", "upd0", "up"}},
        {"middle fires no click", {press(Qt::MiddleButton, Qt::MiddleButton), release(Qt::MiddleButton, none)},
         {"down", "upd1", "upd0", "up"}},
        {"both held: right then left, second release nothing",
         {press(Qt::LeftButton, L), press(Qt::RightButton, LR), release(Qt::RightButton, L),
          release(Qt::LeftButton, none)},
         {"down", "upd1", "down", "upd1", "right", "click", "upd0", "up", "up"}},
        {"Timedout during a left press",
         {press(Qt::LeftButton, L), timedout, release(Qt::LeftButton, none)},
         {"down", "upd1", "right", "up"}},
        {"Timedout while idle", {timedout}, {}},
        {"double click fires twice",
         {press(Qt::LeftButton, L), release(Qt::LeftButton, none), dbl(Qt::LeftButton),
          release(Qt::LeftButton, none)},
         {"down", "upd1", "click", "upd0", "up", "down", "upd1", "click", "upd0", "up"}},
        {"left released outside still clicks",
         {press(Qt::LeftButton, L), release(Qt::LeftButton, none, {300, 300})},
         {"down", "upd1", "click", "upd0", "up"}},
        {"right released outside fires no click",
         {press(Qt::RightButton, R), release(Qt::RightButton, none, {-20, 5})},
         {"down", "upd1", "upd0", "up"}},
    };
    for (const Case &c : cases) {
        TJyeButton b;
        EventLog log(b);
        for (const Act &a : c.acts)
            a(b);
        EXPECT_EQ(log.events, c.events) << c.name;
        // Whatever the sequence, no press is left open afterwards.
        EXPECT_FALSE(b.Timedout()) << c.name;
    }
}

// A press whose release is taken by a modal window (opened from OnMouseDown) must not
// leave the button drawn pressed, nor fire a click on some later release.
TEST(JyeButtonInput, DroppedPressEndsWithoutAClick)
{
    const Qt::MouseButtons none, L = Qt::LeftButton;
    struct Case {
        const char *name;
        bool fromMouseDown;
        std::vector<std::string> events;
    } cases[] = {
        {"dropped in OnMouseDown: the press never begins", true, {"down", "up"}},
        {"dropped while held: the press ends at once", false, {"down", "upd1", "upd0", "up"}},
    };
    for (const Case &c : cases) {
        TJyeButton b;
        EventLog log(b);
        if (c.fromMouseDown)
            b.OnMouseDown = [&](TJyeButton *s, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
                log.events.push_back("down");
                s->droppress();
            };
        mouse(b, QEvent::MouseButtonPress, Qt::LeftButton, L);
        if (!c.fromMouseDown)
            b.droppress();
        // Either way, nothing is held after the drop.
        EXPECT_FALSE(b.Timedout()) << c.name;
        mouse(b, QEvent::MouseButtonRelease, Qt::LeftButton, none);
        EXPECT_EQ(log.events, c.events) << c.name;

        // The next press is an ordinary one.
        log.events.clear();
        // Clearing the callback stops the drop on the next press, and it is why the list below has
        // no down.
        b.OnMouseDown = nullptr;
        mouse(b, QEvent::MouseButtonPress, Qt::LeftButton, L);
        // Timedout reads true while an ordinary press is held.
        EXPECT_TRUE(b.Timedout()) << c.name;
        mouse(b, QEvent::MouseButtonRelease, Qt::LeftButton, none);
        EXPECT_EQ(log.events, (std::vector<std::string>{"upd1", "click", "upd0", "up"})) << c.name;
    }
    TJyeButton idle;
    idle.droppress();   // nothing held: nothing happens
    EXPECT_FALSE(idle.Timedout());
}

TEST(JyeButtonInput, TimedoutReadsThePressedFlag)
{
    TJyeButton b;
    mouse(b, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(b.Timedout());
    b.setTimedout(false);   // any value ends the press
    EXPECT_FALSE(b.Timedout());
}

TEST(JyeButtonInput, ReturnFiresOnEveryKeyDown)
{
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int repeats;
        int clicks;
    } cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, 0, 1},
        {"Return held", Qt::Key_Return, Qt::NoModifier, 4, 5},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, 0, 1},
        {"Alt+Return", Qt::Key_Return, Qt::AltModifier, 0, 0},
        {"Space", Qt::Key_Space, Qt::NoModifier, 0, 0},
    };
    for (const Case &c : cases) {
        TJyeButton b;
        int clicks = 0;
        b.OnClick = [&](TJyeButton *) { ++clicks; };
        for (int i = 0; i <= c.repeats; ++i) {
            // The last argument marks every press after the first as autorepeat, so Return held
            // with 4 repeats sends 5 presses and expects 5 clicks.
            QKeyEvent e(QEvent::KeyPress, c.key, c.mods, QString(), i > 0);
            QApplication::sendEvent(&b, &e);
            // Every press without Alt is accepted, Space included, even though Space fires no
            // click.
            EXPECT_EQ(e.isAccepted(), !(c.mods & Qt::AltModifier)) << c.name;   // consumed
        }
        // The release is sent to show it adds no click of its own.
        QKeyEvent up(QEvent::KeyRelease, c.key, c.mods);
        QApplication::sendEvent(&b, &up);
        EXPECT_EQ(clicks, c.clicks) << c.name;
    }
}

TEST(JyeButtonInput, FocusByKeysAndSetFocusNeverByClick)
{
    QWidget form;
    auto *b1 = new TJyeButton(&form);
    auto *b2 = new TJyeButton(&form);
    auto *b3 = new TJyeButton(&form);
    b3->setTabStop(false);
    b2->move(0, 30);
    b3->move(0, 60);
    form.show();
    form.activateWindow();
    // Key focus and keyboard navigation need the window active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    QTest::mouseClick(b2, Qt::LeftButton, {}, QPoint(5, 5));
    // A mouse click does not focus the button.
    EXPECT_FALSE(b2->hasFocus());
    b1->setFocus();
    EXPECT_TRUE(b1->hasFocus());
    // The arrow keys move focus between neighbouring buttons, Down to b2 and Up back to b1.
    QTest::keyClick(b1, Qt::Key_Down);
    EXPECT_TRUE(b2->hasFocus());
    QTest::keyClick(b2, Qt::Key_Up);
    EXPECT_TRUE(b1->hasFocus());
    // Tab from b2 skips b3, which has TabStop off, and wraps to b1.
    QTest::keyClick(b1, Qt::Key_Tab);
    EXPECT_TRUE(b2->hasFocus());
    QTest::keyClick(b2, Qt::Key_Tab);   // a button without TabStop is skipped
    EXPECT_TRUE(b1->hasFocus());
}

TEST(JyeButtonInput, DisabledButtonTakesNoInput)
{
    QWidget form;
    auto *b = new TJyeButton(&form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    int clicks = 0;
    b->OnClick = [&](TJyeButton *) { ++clicks; };
    b->setEnabled(false);
    // A click on the disabled button fires no OnClick.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 0);
}

} // namespace
