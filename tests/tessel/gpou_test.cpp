// The GPO, cue and loop editor on its own: the program's commands are members the
// test sets; the Download command runs against the keyboard simulator.

#include "gpou.h"
#include "gridroom.h"

#include "JyeButton.h"
#include "comnumberu.h"
#include "downloadu.h"
#include "kbdsim.h"
#include "messages.h"
#include "timecode.h"
#include "waitfor.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using Bytes = std::array<std::uint8_t, TMachineKbd::size>;

enum { GPO = 1, Cues = 2, Loops = 3 };

class GpoEditorTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    TesselState st;
    TComNumberF chooser;
    std::unique_ptr<TDownloadf> dl;
    std::unique_ptr<TGPOF> w;
    QStringList messages;

    void SetUp() override
    {
        jy::MessageBoxHook() = [this](const QString &t, const QString &, const QString &, int) {
            messages << t;
            return jy::IDOK;
        };
        st.kbdsettings.setProgdir(dir.path() + "/");
        st.kbdsettings.setKbdtype(0);
        st.kbdsettings.setShowclip(true);
        // Every byte differs and many are no packed BCD.
        for (std::size_t i = 0; i < st.machinekbd.bytes.size(); ++i)
            st.machinekbd.bytes[i] = std::uint8_t(i * 37 + 11);
        dl = std::make_unique<TDownloadf>(st, chooser);
        w = std::make_unique<TGPOF>(st);
        w->Downloadf = dl.get();
    }
    void TearDown() override
    {
        w.reset();
        dl.reset();
        jy::MessageBoxHook() = nullptr;
    }

    void open(int mode)
    {
        w->Tag = mode;
        w->show();
    }
    void close() { w->close(); }

    TStringGrid *grid(int k) { return w->grids[std::size_t(k - 1)]; }

    void press(TStringGrid *g, int row)
    {
        const QRect r = g->visualRect(g->model()->index(row, 1));
        QTest::mousePress(g->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, r.center());
    }
    static void enter(QWidget *wdg) { QTest::keyClick(wdg, Qt::Key_Return); }

    // Types a row by the keyboard path: Enter in the grid, the digits, Enter, the clip,
    // Enter, and Enter on Save.
    void typerow(TStringGrid *g, const QString &digits, const QString &clip)
    {
        enter(g);
        QTest::keyClicks(w->tcedit, digits);
        enter(w->tcedit);
        if (w->ClipEdit->isVisible()) {
            w->ClipEdit->selectAll();
            QTest::keyClicks(w->ClipEdit, clip);
            enter(w->ClipEdit);
        }
        enter(w->savekey);
    }

    std::array<std::uint8_t, 4> tc(std::size_t offset) const { return st.machinekbd.timecode(offset); }
};

TEST_F(GpoEditorTest, LayoutOfEachMode)
{
    struct Case {
        int mode;
        bool showclip;
        QString caption;
        int clientwidth;
        std::vector<QString> labels;
        std::vector<std::pair<int, int>> gridlefts; // left, width
        QString firstname, lastname;
        int lastentry;
    };
    const std::vector<Case> cases = {
        {GPO, true, "GPO Setup", 349, {"Absolute", "Relative to Rec In"}, {{4, 105}, {119, 105}}, "GPO-1", "GPO-12",
         11},
        // With the clip column the grids are as wide as the clip numbers need (22 at least),
        // 0 below for the widths that follow from it.
        {Cues, true, "Cue Setup", 0, {"Locates 1-8", "Locates 9-16", "Locates 17-24", "Locates 25-32"}, {},
         "Cue 1", "Cue 32", 31},
        {Cues, false, "Cue Setup", 462, {"Locates 1-8", "Locates 9-16", "Locates 17-24", "Locates 25-32"},
         {{4, 106}, {120, 106}, {236, 106}, {352, 106}}, "Cue 1", "Cue 32", 31},
        {Loops, true, "Loop Setup", 0, {"Loop 1-4", "Loop 5-8", "Loop 9-12", "Loop 13-16"}, {}, "1 In", "16 Out",
         15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption.toStdString() + (c.showclip ? " with clip" : ""));
        st.kbdsettings.setShowclip(c.showclip);
        open(c.mode);
        EXPECT_EQ(w->windowTitle(), c.caption);
        std::vector<std::pair<int, int>> lefts = c.gridlefts;
        int clientwidth = c.clientwidth;
        if (lefts.empty()) {
            const int clip = grid(1)->columnWidth(2);
            EXPECT_GE(clip, 22);
            for (int k = 0; k < 4; ++k)
                lefts.emplace_back(4 + k * (116 + clip), 106 + clip);
            clientwidth = 4 * (116 + clip) + 4 - 10 + 4;
        }
        EXPECT_EQ(w->client->width(), clientwidth);
        EXPECT_EQ(w->lastentry, c.lastentry);
        EXPECT_EQ(w->ClipEdit->isVisible(), c.showclip && c.mode != GPO);
        const std::size_t shown = c.labels.size();
        for (std::size_t k = 0; k < 4; ++k) {
            TStringGrid *g = w->grids[k];
            ASSERT_EQ(g->isVisible(), k < shown) << k;
            if (k >= shown)
                continue;
            EXPECT_EQ(w->labels[k]->text(), c.labels[k]);
            EXPECT_EQ(g->x(), lefts[k].first);
            EXPECT_EQ(g->width(), lefts[k].second);
            EXPECT_EQ(g->height(), c.mode == GPO && k == 1 ? 128 : 228);
            // Each label is centred over its grid.
            EXPECT_LE(std::abs(w->labels[k]->geometry().center().x() - g->geometry().center().x()), 1);
        }
        TStringGrid *last = w->grids[shown - 1];
        EXPECT_EQ(grid(1)->Cells(0, 1), c.firstname);
        EXPECT_EQ(last->Cells(0, last->RowCount() - 1), c.lastname);
        EXPECT_EQ(grid(1)->ColCount(), c.mode == GPO ? 2 : 3);
        close();
    }
}

// Showing and closing without edits writes back every entry, and every byte comes back
// as it was, also those that are no packed BCD.
TEST_F(GpoEditorTest, ShowAndCloseKeepEveryByte)
{
    const Bytes before = st.machinekbd.bytes;
    for (int mode : {GPO, Cues, Loops})
        for (bool showclip : {true, false}) {
            SCOPED_TRACE(testing::Message() << mode << showclip);
            st.kbdsettings.setShowclip(showclip);
            open(mode);
            close();
            EXPECT_EQ(st.machinekbd.bytes, before);
            EXPECT_FALSE(st.kbdchanged);
        }
    // A GPO byte 1A shows as "1" and the character after "9".
    st.machinekbd.setTimecode(TMachineKbd::gpoOffset(3), {0x1A, 0x00, 0xFF, 0x99});
    open(GPO);
    EXPECT_EQ(grid(1)->Cells(1, 3), "1::00:??:99");
    close();
    EXPECT_EQ(tc(TMachineKbd::gpoOffset(3)), (std::array<std::uint8_t, 4>{0x1A, 0x00, 0xFF, 0x99}));
}

// Enter in the grid, digits, Enter, clip, Enter, Enter on Save: the row is stored at once
// and the next row is selected for the next Enter.
TEST_F(GpoEditorTest, TypedCueEntries)
{
    st.machinekbd.setTimecode(TMachineKbd::cueOffset(13), {0x11, 0x22, 0x33, 0x44});
    st.machinekbd.setTimecode(TMachineKbd::cueOffset(14), {0x1A, 0x00, 0x00, 0x00});
    open(Cues);
    w->activateWindow();
    TStringGrid *g = grid(2);
    press(g, 3); // Cue 11
    EXPECT_EQ(w->editbox->title(), "Edit Cue 11");
    EXPECT_TRUE(w->tcedit->isEnabled());
    EXPECT_TRUE(w->savekey->isEnabled());
    EXPECT_EQ(w->tcedit->selectionStart(), 0);
    EXPECT_EQ(w->tcedit->selectedText().size(), 1);
    enter(w->tcedit);
    enter(w->ClipEdit);
    enter(w->savekey);
    EXPECT_EQ(w->editbox->title(), "edit");
    EXPECT_FALSE(w->tcedit->isEnabled());
    EXPECT_EQ(w->currow, 4);
    EXPECT_EQ(g->Row(), 4);

    const Bytes before = st.machinekbd.bytes;
    st.kbdchanged = false;
    typerow(g, "01020304", "513");
    EXPECT_TRUE(st.kbdchanged);
    EXPECT_EQ(tc(TMachineKbd::cueOffset(12)), (std::array<std::uint8_t, 4>{0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(st.machinekbd.cueclip(12), 513);
    EXPECT_EQ(g->Row(), 5);
    // A timecode with unfilled places stores 0 in each; the rest of the image is untouched.
    enter(g);
    w->tcedit->clear();
    QTest::keyClicks(w->tcedit, "235");
    enter(w->tcedit); // kept, with the reason
    EXPECT_EQ(messages, QStringList{"Invalid input value: every digit of the timecode must be filled in"});
    EXPECT_EQ(w->focusWidget(), w->tcedit);
    EXPECT_TRUE(w->savekey->isEnabled());
    w->ClipEdit->setText("7");
    enter(w->ClipEdit);
    enter(w->savekey);
    EXPECT_EQ(tc(TMachineKbd::cueOffset(13)), (std::array<std::uint8_t, 4>{0x23, 0x50, 0x00, 0x00}));
    EXPECT_EQ(g->Cells(1, 5), "23:50:00:00");
    EXPECT_EQ(st.machinekbd.cueclip(13), 7);
    // The box shows the hours byte 1A as its two characters; an edit of the frames keeps it.
    enter(g);
    EXPECT_EQ(w->tcedit->displayText(), "1::00:00:00");
    w->tcedit->setCursorPosition(9);
    QTest::keyClicks(w->tcedit, "12");
    w->savekeyClick();
    EXPECT_EQ(tc(TMachineKbd::cueOffset(14)), (std::array<std::uint8_t, 4>{0x1A, 0x00, 0x00, 0x12}));
    Bytes expected = before;
    for (std::size_t i = 0; i < 18; ++i)
        expected[TMachineKbd::cueOffset(12) + i] = st.machinekbd.bytes[TMachineKbd::cueOffset(12) + i];
    EXPECT_EQ(st.machinekbd.bytes, expected);
}

// The box takes the cell's 11 characters as they are, bytes that are no packed BCD
// included; only digits can be typed, and a place left blank stores 0.
TEST_F(GpoEditorTest, TheTimecodeBoxTakesTheCellAsItIs)
{
    struct Case {
        const char *name;
        std::array<std::uint8_t, 4> bytes;
        QString shown;
        bool clear;    // the box emptied first
        int at;        // cursor place of the typing
        QString typed;
        QString box;   // the box afterwards
        std::array<std::uint8_t, 4> stored;
    } cases[] = {
        {"a digit over a place past 9", {0xE3, 0x08, 0x2D, 0x52}, ">3:08:2=:52", false, 0, "7", "73:08:2=:52",
         {0x73, 0x08, 0x2D, 0x52}},
        {"untouched places past 9 stay", {0xE3, 0x08, 0x2D, 0x52}, ">3:08:2=:52", false, 9, "6", ">3:08:2=:62",
         {0xE3, 0x08, 0x2D, 0x62}},
        {"a cleared box typed 12", {0x35, 0x5A, 0x7F, 0xA4}, "35:5::7?::4", true, 0, "12", "12:__:__:__",
         {0x12, 0x00, 0x00, 0x00}},
        {"letters and blanks are refused", {0x01, 0x02, 0x03, 0x04}, "01:02:03:04", false, 0, "a ?", "01:02:03:04",
         {0x01, 0x02, 0x03, 0x04}},
        {"a character past 9 cannot be typed", {0x01, 0x02, 0x03, 0x04}, "01:02:03:04", false, 3, ":", "01:02:03:04",
         {0x01, 0x02, 0x03, 0x04}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        st.machinekbd.setTimecode(TMachineKbd::cueOffset(2), c.bytes);
        open(Cues);
        press(grid(1), 2);
        EXPECT_EQ(w->tcedit->displayText(), c.shown);
        if (c.clear)
            w->tcedit->clear();
        w->tcedit->setCursorPosition(c.at);
        QTest::keyClicks(w->tcedit, c.typed);
        EXPECT_EQ(w->tcedit->displayText(), c.box);
        w->savekeyClick();
        EXPECT_EQ(tc(TMachineKbd::cueOffset(2)), c.stored);
        EXPECT_EQ(grid(1)->Cells(1, 2), timecodetext(c.stored));
        close();
    }
}

// Return in the box moves on only when every digit place is filled; otherwise the box
// keeps the focus and says why.
TEST_F(GpoEditorTest, ReturnWithBlankPlacesKeepsTheFocus)
{
    open(Cues);
    w->activateWindow();
    press(grid(1), 1);
    w->tcedit->setCursorPosition(4);
    QTest::keyClick(w->tcedit, Qt::Key_Backspace);
    EXPECT_EQ(w->tcedit->displayText().mid(3, 2), "_" + w->tcedit->displayText().mid(4, 1));
    enter(w->tcedit);
    EXPECT_EQ(messages, QStringList{"Invalid input value: every digit of the timecode must be filled in"});
    EXPECT_EQ(w->focusWidget(), w->tcedit);
    w->tcedit->setCursorPosition(3);
    QTest::keyClicks(w->tcedit, "4");
    messages.clear();
    enter(w->tcedit);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(w->focusWidget(), w->ClipEdit);
}

// What the layout puts on the form shows whole in either sans-serif face and at any of
// the sizes the grids may be given, in every mode: each cell of the grids (timecodes
// that are no packed BCD, names, headers, clip numbers), the titles over the grids, the
// boxes and buttons inside the Edit group.
TEST_F(GpoEditorTest, EverythingShowsWholeInEitherFace)
{
    st.machinekbd.setCueclip(1, 65535);
    st.machinekbd.setCueclip(2, 513);
    st.machinekbd.setLoopclip(1, 65535);
    // Bytes that are no packed BCD show wider characters than the digits.
    for (std::size_t at : {TMachineKbd::gpoOffset(1), TMachineKbd::cueOffset(1), TMachineKbd::loopOffset(1)})
        st.machinekbd.setTimecode(at, {0xE3, 0x08, 0x2D, 0x52});
    // The grids and titles exist from the first showing on.
    open(GPO);
    close();
    for (const char *family : {"DejaVu Sans", "Liberation Sans"}) {
        if (!QFontDatabase::hasFamily(family)) {
            ADD_FAILURE() << family << " is not installed";
            continue;
        }
        for (int px : {8, 9, 10, 11}) {
            QFont grid(family), title(family), form(family);
            grid.setPixelSize(px);
            title.setPixelSize(15);
            title.setBold(true);
            form.setPixelSize(11);
            w->setFont(form);
            for (int k = 0; k < 4; ++k) {
                w->grids[std::size_t(k)]->setFont(grid);
                w->labels[std::size_t(k)]->setFont(title);
            }
            for (int mode : {GPO, Cues, Loops}) {
                SCOPED_TRACE(testing::Message() << family << " " << px << "px mode " << mode);
                open(mode);
                for (int k = 0; k < 4; ++k) {
                    TStringGrid *g = w->grids[std::size_t(k)];
                    QLabel *l = w->labels[std::size_t(k)];
                    if (!g->isVisible())
                        continue;
                    EXPECT_GE(l->height(), QFontMetrics(l->font()).height()) << k;
                    EXPECT_LT(l->geometry().bottom(), g->y()) << k;
                    for (int r = 0; r < g->RowCount(); ++r)
                        for (int col = 0; col < g->ColCount(); ++col) {
                            const QTableWidgetItem *i = g->item(r, col);
                            if (g->columnWidth(col) == 0 || i->text().isEmpty())
                                continue;
                            const QFont f = i->data(Qt::FontRole).isValid() ? i->font() : g->font();
                            EXPECT_LE(QFontMetricsF(f).horizontalAdvance(i->text()), drawnroom(g, col))
                                << "grid " << k + 1 << " row " << r << " col " << col << " "
                                << i->text().toStdString();
                        }
                }
                const QRect inside = w->editbox->contentsRect();
                for (QWidget *c : std::initializer_list<QWidget *>{w->tcedit, w->ClipEdit, w->savekey, w->Cancel1,
                                                                   w->Rstall, w->one2all}) {
                    EXPECT_GE(c->y(), inside.top()) << c->objectName().toStdString();
                    EXPECT_LE(c->geometry().bottom(), inside.bottom()) << c->objectName().toStdString();
                }
                EXPECT_GT(w->editbox->y(), w->Grid1->geometry().bottom());
                EXPECT_LE(w->editbox->geometry().bottom(), w->client->height() - 1);
                close();
            }
        }
    }
}

TEST_F(GpoEditorTest, ClipTexts)
{
    const std::vector<std::pair<QString, std::uint16_t>> cases = {
        {"", 1}, {"abc", 1}, {"-1", 0x00FF}, {"70000", 0x1170}, {"$10", 16}, {"65535", 65535}, {"0", 0}};
    open(Cues);
    for (const auto &[text, clip] : cases) {
        SCOPED_TRACE(text.toStdString());
        press(grid(1), 1);
        w->ClipEdit->setText(text);
        w->savekeyClick();
        EXPECT_EQ(st.machinekbd.cueclip(1), clip);
    }
}

TEST_F(GpoEditorTest, SaveStaysOnTheLastRowOfItsGrid)
{
    struct Case {
        int mode, grid, row, next;
    };
    for (const Case &c : std::vector<Case>{{Cues, 4, 8, 8}, {Cues, 1, 7, 8}, {GPO, 2, 4, 4}, {GPO, 1, 8, 8}}) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.grid << " " << c.row);
        open(c.mode);
        press(grid(c.grid), c.row);
        w->savekeyClick();
        EXPECT_EQ(grid(c.grid)->Row(), c.next);
        EXPECT_EQ(w->currow, c.next);
        close();
    }
}

// A press on a header row leaves an open edit as it is, and Enter starts none.
TEST_F(GpoEditorTest, HeaderRowPress)
{
    open(GPO);
    press(grid(1), 3);
    QTest::mousePress(grid(2)->viewport(), Qt::LeftButton, {}, grid(2)->visualRect(grid(2)->model()->index(0, 1)).center());
    EXPECT_EQ(w->currow, 0);
    EXPECT_EQ(w->editbox->title(), "Edit GPO-3");
    enter(grid(2));
    EXPECT_EQ(w->editbox->title(), "Edit GPO-3");
    EXPECT_EQ(w->windowTitle(), "3"); // the selected row of Grid1
    QTest::keyClicks(w->tcedit, "11111111");
    w->savekeyClick();
    EXPECT_EQ(tc(TMachineKbd::gpoOffset(3)), (std::array<std::uint8_t, 4>{0x11, 0x11, 0x11, 0x11}));
}

TEST_F(GpoEditorTest, ResetAllZeroesTheTableOfTheMode)
{
    struct Case {
        int mode;
        std::size_t start, size;
    };
    const std::vector<Case> cases = {
        {Loops, TMachineKbd::loopsOffset, 160}, {Cues, TMachineKbd::cuesOffset, 192}, {GPO, TMachineKbd::gposOffset, 48}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        for (std::size_t i = 0; i < st.machinekbd.bytes.size(); ++i)
            st.machinekbd.bytes[i] = std::uint8_t(i * 37 + 11);
        Bytes expected = st.machinekbd.bytes;
        std::fill_n(expected.begin() + std::ptrdiff_t(c.start), c.size, 0);
        st.kbdchanged = false;
        // Hidden clip column: Reset All still stores clip 0.
        st.kbdsettings.setShowclip(c.mode != Cues);
        open(c.mode);
        w->RstallClick();
        EXPECT_TRUE(st.kbdchanged);
        EXPECT_EQ(st.machinekbd.bytes, expected); // at once, before any close
        close();
        EXPECT_EQ(st.machinekbd.bytes, expected);
    }
}

TEST_F(GpoEditorTest, OneToAllCopiesTheFirstEntry)
{
    const Bytes before = st.machinekbd.bytes;
    open(GPO);
    grid(1)->setCells(1, 1, "01:02:03:04");
    grid(1)->setCells(1, 2, "09:09:09:09");
    w->one2allClick();
    EXPECT_TRUE(st.kbdchanged);
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(tc(TMachineKbd::gpoOffset(n)), (std::array<std::uint8_t, 4>{1, 2, 3, 4})) << n;
    close();

    open(Loops);
    w->one2allClick();
    const auto in = tc(TMachineKbd::loopOffset(1));
    const auto out = tc(TMachineKbd::loopOffset(1) + 4);
    const auto clip = st.machinekbd.loopclip(1);
    EXPECT_EQ(in, tc(TMachineKbd::loopOffset(1))); // loop 1 itself keeps its bytes
    EXPECT_EQ(in, (std::array<std::uint8_t, 4>{before[266], before[267], before[268], before[269]}));
    for (int n = 1; n <= 16; ++n) {
        EXPECT_EQ(tc(TMachineKbd::loopOffset(n)), in) << n;
        EXPECT_EQ(tc(TMachineKbd::loopOffset(n) + 4), out) << n;
        EXPECT_EQ(st.machinekbd.loopclip(n), clip) << n;
    }
    close();

    open(Cues);
    w->one2allClick();
    for (int n = 1; n <= 32; ++n) {
        EXPECT_EQ(tc(TMachineKbd::cueOffset(n)), tc(TMachineKbd::cueOffset(1))) << n;
        EXPECT_EQ(st.machinekbd.cueclip(n), st.machinekbd.cueclip(1)) << n;
    }
}

// A change of Tag while the window is open never writes one table's text into another.
TEST_F(GpoEditorTest, SwitchingModeWhileOpenCorruptsNothing)
{
    const Bytes before = st.machinekbd.bytes;
    open(GPO);
    w->Tag = Loops; // the Set menu while the window shows the GPOs
    close();
    EXPECT_EQ(st.machinekbd.bytes, before);
    EXPECT_EQ(w->filledmode(), GPO);

    open(GPO);
    press(grid(1), 1);
    QTest::keyClicks(w->tcedit, "10000000");
    w->savekeyClick();
    Bytes expected = before;
    expected[TMachineKbd::gpoOffset(1)] = 0x10;
    expected[TMachineKbd::gpoOffset(1) + 1] = 0;
    expected[TMachineKbd::gpoOffset(1) + 2] = 0;
    expected[TMachineKbd::gpoOffset(1) + 3] = 0;
    press(grid(2), 4); // an edit open on GPO-12 ...
    w->showmode(Loops); // ... when the window is asked for the loops
    EXPECT_EQ(w->windowTitle(), "Loop Setup");
    EXPECT_EQ(w->filledmode(), Loops);
    EXPECT_FALSE(w->savekey->isEnabled());
    w->savekeyClick();
    close();
    EXPECT_EQ(st.machinekbd.bytes, expected);
}

// An edit left open when the window closes does not survive into the next showing.
TEST_F(GpoEditorTest, AShowingEndsAnOpenEdit)
{
    const Bytes before = st.machinekbd.bytes;
    open(Cues);
    press(grid(4), 8); // Cue 32
    close();
    open(GPO);
    EXPECT_EQ(w->editbox->title(), "edit");
    EXPECT_FALSE(w->savekey->isEnabled());
    EXPECT_FALSE(w->tcedit->isEnabled());
    w->savekeyClick();
    close();
    EXPECT_EQ(st.machinekbd.bytes, before);
}

// A change of the table elsewhere (an Open, an upload) is shown, and a later close does
// not write the old grid text over it.
TEST_F(GpoEditorTest, GridsFollowTheImage)
{
    open(Loops);
    st.machinekbd.setTimecode(TMachineKbd::loopOffset(5), {0x12, 0x34, 0x56, 0x07});
    st.machinekbd.setLoopclip(5, 4242);
    const Bytes changed = st.machinekbd.bytes;
    w->imagechanged();
    EXPECT_EQ(grid(2)->Cells(1, 1), "12:34:56:07");
    EXPECT_EQ(grid(2)->Cells(2, 1), "4242");

    st.machinekbd.setTimecode(TMachineKbd::loopOffset(6), {0x01, 0x01, 0x01, 0x01});
    const Bytes changedagain = st.machinekbd.bytes;
    close(); // no notice this time
    EXPECT_EQ(st.machinekbd.bytes, changedagain);
    EXPECT_FALSE(st.kbdchanged);

    // Saving one row keeps what changed elsewhere in the others.
    open(Loops);
    st.machinekbd.setTimecode(TMachineKbd::loopOffset(16), {0x22, 0x22, 0x22, 0x22});
    press(grid(1), 1);
    w->savekeyClick();
    EXPECT_EQ(tc(TMachineKbd::loopOffset(16)), (std::array<std::uint8_t, 4>{0x22, 0x22, 0x22, 0x22}));
    (void)changed;
}

// A cell text shorter than a timecode reads its missing characters as 0.
TEST_F(GpoEditorTest, ShortCellsReadAsZero)
{
    const std::vector<std::pair<QString, std::array<std::uint8_t, 4>>> cases = {
        {"12:3", {0x12, 0x30, 0, 0}}, {"", {0, 0, 0, 0}}, {"9", {0x90, 0, 0, 0}}, {"01:02:03:04:99", {1, 2, 3, 4}}};
    for (const auto &[text, bytes] : cases) {
        SCOPED_TRACE(text.toStdString());
        open(GPO);
        grid(2)->setCells(1, 2, text); // GPO-10
        w->RstallClick();
        grid(2)->setCells(1, 2, text);
        close();
        EXPECT_EQ(tc(TMachineKbd::gpoOffset(10)), bytes);
    }
}

TEST_F(GpoEditorTest, LoopSettingsBytesSurviveAShowing)
{
    // Bytes 8-9 as the main window's loop editor may leave them.
    st.machinekbd.bytes[TMachineKbd::loopOffset(3) + 8] = 0xC5;
    st.machinekbd.bytes[TMachineKbd::loopOffset(3) + 9] = 0x81;
    const Bytes before = st.machinekbd.bytes;
    open(Loops);
    EXPECT_EQ(grid(1)->Cells(2, 5), QString::number(0xC581));
    EXPECT_EQ(grid(1)->Cells(2, 6), "");
    // A clip saved on an Out row is not stored.
    press(grid(1), 6);
    w->ClipEdit->setText("9");
    w->savekeyClick();
    close();
    EXPECT_EQ(st.machinekbd.bytes, before);
}

// The File menu writes the grids back before the program's command runs; Open fills again.
TEST_F(GpoEditorTest, FileCommandsSeeTheGrids)
{
    std::vector<std::string> calls;
    w->mainSave1Click = [&] { calls.push_back("save " + std::to_string(st.machinekbd.cueclip(2))); };
    w->mainSaveAs1Click = [&] { calls.push_back("saveas " + std::to_string(st.machinekbd.cueclip(2))); };
    w->mainOpen1Click = [&] {
        calls.push_back("open");
        st.machinekbd.setCueclip(2, 77); // the file read
    };
    open(Cues);
    grid(1)->setCells(2, 2, "31");
    w->Save1->trigger();
    grid(1)->setCells(2, 2, "32");
    w->SaveAs1->trigger();
    w->Open1->trigger();
    EXPECT_EQ(calls, (std::vector<std::string>{"save 31", "saveas 32", "open"}));
    EXPECT_EQ(grid(1)->Cells(2, 2), "77");
    close();
    EXPECT_EQ(st.machinekbd.cueclip(2), 77);
}

// Download is offered for the machine-control keyboard only, whose block list holds the
// three tables.
TEST_F(GpoEditorTest, DownloadOnlyWhereItsBlockExists)
{
    bool shown = false;
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (dl->isVisible()) {
            shown = true;
            dl->done(2);
        }
    });
    guard.start(10);
    int updates = 0;
    w->mainupdkbddta = [&] { ++updates; };
    st.kbdsettings.setKbdtype(1);
    open(Cues);
    EXPECT_FALSE(w->Download1->isEnabled());
    w->Download1Click();
    EXPECT_FALSE(shown);
    EXPECT_EQ(updates, 1);
}

// Download over the keyboard simulator: the mode's block goes out frame by frame and the
// keyboard's memory then holds the image's table.
class GpoDownloadTest : public GpoEditorTest
{
protected:
    TKbdSim sim;

    void SetUp() override
    {
        GpoEditorTest::SetUp();
        ASSERT_TRUE(sim.isOpen());
        qputenv("JY_COM5", sim.slavePath().toLocal8Bit());
        st.kbdsettings.setComnumber(5);
        dl->Setupcom();
        ASSERT_TRUE(dl->link.portready);
    }
    void TearDown() override
    {
        GpoEditorTest::TearDown();
        qunsetenv("JY_COM5");
    }

    // Runs Connect > Download; once the link window shows, its Download (Set) runs tick by
    // tick, each after the keyboard's answer, and the window is closed.
    void download(int &item)
    {
        QTimer::singleShot(0, dl.get(), [this, &item] {
            item = dl->ComboBox1->currentIndex();
            dl->LoadkeyClick(dl->Setkey);
            dl->Timer1->stop();
            int guard = 0;
            while (dl->transfer.state != 0 && guard++ < 1000) {
                dl->Timer1Timer();
                if (dl->link.replywait != 0 && !waitFor([this] { return dl->link.replywait == 0; }))
                    break;
            }
            dl->done(1);
        });
        w->Download1Click();
    }
};

TEST_F(GpoDownloadTest, SendsTheBlockOfTheMode)
{
    struct Case {
        int mode, item, block;
        std::size_t start, count;
    };
    const std::vector<Case> cases = {{Cues, 5, 5, TMachineKbd::cuesOffset, 192},
                                     {GPO, 7, 7, TMachineKbd::gposOffset, 48},
                                     {Loops, 6, 6, TMachineKbd::loopsOffset, 160}};
    int updates = 0;
    w->mainupdkbddta = [&] { ++updates; };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        sim.frames.clear();
        open(c.mode);
        // An edit saved just before goes out with the rest.
        press(grid(1), 1);
        QTest::keyClicks(w->tcedit, "12345678");
        w->savekeyClick();
        int item = -1;
        download(item);
        EXPECT_EQ(item, c.item);
        ASSERT_EQ(sim.frames.size(), qsizetype(c.count));
        for (std::size_t a = 0; a < c.count; ++a)
            ASSERT_EQ(sim.at(c.block, int(a)), st.machinekbd.bytes[c.start + a]) << a;
        EXPECT_EQ(sim.at(c.block, 0), 0x12);
        close();
    }
    EXPECT_EQ(updates, 3);
}

} // namespace
