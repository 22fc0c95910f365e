// The main window's keys: a plain press tests a key on the keyboard, Shift and a press
// edits what the key's function keeps in the image, the Shift layer, macro entry.

#include "mainwindowfixture.h"

#include "SetgainU.h"
#include "closeways.h"
#include "defformatu.h"
#include "kbdsim.h"
#include "keyfunctions.h"
#include "loopu.h"
#include "selformatU.h"
#include "tcenteru.h"
#include "waitfor.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace {

class KeysTest : public MainWindowTest {
protected:
    void TearDown() override
    {
        TtcenterF::ShowHook() = nullptr;
        Tloopf::ShowHook() = nullptr;
        TSetgainF::ShowHook() = nullptr;
        TSelFormatF::ShowHook() = nullptr;
        TDefFormat::ShowHook() = nullptr;
        JyDlgHooks().entry = nullptr;
        MainWindowTest::TearDown();
    }

    // Any dialog shown through the program's modal seam is a failure of the test.
    void nopicker()
    {
        folder.modal = [](QDialog &d) { ADD_FAILURE() << "opened " << d.objectName().toStdString(); };
    }

    // Shift and a left press, as the user gives it. The editor's window takes the release
    // of the press, so the key gets none; what matters is how the key is left.
    struct Press {
        bool pressedafter; // the key still drawn pressed once the handler is done
    };
    Press shiftpress(TJyeButton *key, Qt::KeyboardModifiers mods = Qt::ShiftModifier)
    {
        QTest::mousePress(key, Qt::LeftButton, mods);
        const Press p{key->Timedout()};
        QTest::mouseRelease(key, Qt::LeftButton, mods);
        return p;
    }

    void machine()
    {
        create();
        w->mcnctrl->trigger();
        st.kbdchanged = false;
    }
    void monitor()
    {
        create();
        w->MonitorControl1->trigger();
        w->updkbddta();
        st.kbdchanged = false;
    }

    std::array<std::uint8_t, 6> cue(int n) const
    {
        std::array<std::uint8_t, 6> c{};
        std::copy_n(st.machinekbd.bytes.begin() + std::ptrdiff_t(TMachineKbd::cueOffset(n)), 6, c.begin());
        return c;
    }
    TLoopBytes loopbytes(int n) const
    {
        TLoopBytes l{};
        std::copy_n(st.machinekbd.bytes.begin() + std::ptrdiff_t(TMachineKbd::loopOffset(n)), 10, l.begin());
        return l;
    }
    void setloopbytes(int n, const TLoopBytes &l)
    {
        std::copy(l.begin(), l.end(), st.machinekbd.bytes.begin() + std::ptrdiff_t(TMachineKbd::loopOffset(n)));
    }
};

// ---- machine control ------------------------------------------------------------------------

TEST_F(KeysTest, LocateKeyEditsItsCueTimecodeAndKeepsTheClip)
{
    machine();
    TJyeButton *key = w->keys[12];
    key->Tag = 162; // "Loc-3": the third cue
    const std::size_t at = TMachineKbd::cueOffset(3);
    const std::array<std::uint8_t, 6> stored{0x10, 0x20, 0x30, 0x04, 0xAB, 0xCD};
    std::copy(stored.begin(), stored.end(), st.machinekbd.bytes.begin() + std::ptrdiff_t(at));
    const QByteArray before = image(0);

    struct Case {
        const char *name;
        QString typed; // empty: confirmed as shown
        Close how;
        std::array<std::uint8_t, 6> after;
    } cases[] = {
        {"OK unchanged", {}, Close::Ok, stored},
        {"close box unchanged", {}, Close::CloseBox, stored},
        {"typed, OK", "01:02:03:14", Close::Ok, {0x01, 0x02, 0x03, 0x14, 0xAB, 0xCD}},
        // No Cancel: the close box stores what was typed.
        {"typed, close box", "23:59:58:24", Close::CloseBox, {0x23, 0x59, 0x58, 0x24, 0xAB, 0xCD}},
    };
    for (const Case &c : cases) {
        std::copy(stored.begin(), stored.end(), st.machinekbd.bytes.begin() + std::ptrdiff_t(at));
        st.kbdchanged = false;
        QString shown;
        int opened = 0;
        TtcenterF::ShowHook() = [&](TtcenterF &d) {
            ++opened;
            shown = d.tcdata->tctext();
            if (!c.typed.isEmpty())
                d.tcdata->settctext(c.typed);
            closeby(d, c.how, d.BitBtn1, d.tcdata);
        };
        nopicker();
        const Press p = shiftpress(key);
        EXPECT_EQ(opened, 1) << c.name;
        EXPECT_EQ(shown, "10:20:30:04") << c.name;
        EXPECT_EQ(cue(3), c.after) << c.name;
        EXPECT_TRUE(st.kbdchanged) << c.name;
        EXPECT_FALSE(p.pressedafter) << c.name;
    }
    // Nothing but the cue's timecode changed.
    QByteArray expected = before;
    for (int i = 0; i < 4; ++i)
        expected[qsizetype(at) + i] = char(cases[3].after[std::size_t(i)]);
    EXPECT_EQ(image(0), expected);
}

TEST_F(KeysTest, LoopKeyEditsItsLoopAndKeepsWhatNoListShows)
{
    machine();
    TJyeButton *key = w->keys[3];
    key->Tag = 169; // "Loop-2"
    struct Case {
        const char *name;
        TLoopBytes stored;
        QString machine, action, dest; // as the dialog opens
        int setaction, setdest;        // -1: left as shown
        TLoopBytes after;
    } cases[] = {
        {"0x52 opens Locate / Loop 6; Stop and Loop 16 give 0xF1",
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x01, 0x52}, "B", "Locate", "Loop 6", 1, 15,
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x01, 0xF1}},
        {"confirmed unchanged", {0x10, 0x00, 0x00, 0x00, 0x10, 0x00, 0x01, 0x00, 0x02, 0x30}, "A & B", "Pause",
         "Loop 4", -1, -1, {0x10, 0x00, 0x00, 0x00, 0x10, 0x00, 0x01, 0x00, 0x02, 0x30}},
        // A clip number kept there by the GPO editor: byte 8 and the action nibble are
        // in no list and come back as they were.
        {"clip number 0x1234 unchanged", {0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34}, "", "", "Loop 4", -1, -1,
         {0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34}},
        {"clip number, only the destination chosen", {0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34}, "", "", "Loop 4", -1,
         0, {0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x04}},
    };
    for (const Case &c : cases) {
        setloopbytes(2, c.stored);
        const TLoopBytes neighbour = loopbytes(1);
        st.kbdchanged = false;
        QString machine, action, dest, in, out;
        Tloopf::ShowHook() = [&](Tloopf &d) {
            machine = d.Machine->currentText();
            action = d.EndAction->currentText();
            dest = d.EndDest->currentText();
            in = d.LoopStart->tctext();
            out = d.LoopEnd->tctext();
            if (c.setaction >= 0)
                d.EndAction->setCurrentIndex(c.setaction);
            if (c.setdest >= 0)
                d.EndDest->setCurrentIndex(c.setdest);
            closeby(d, Close::Ok, d.BitBtn1, d.LoopStart);
        };
        nopicker();
        const Press p = shiftpress(key);
        EXPECT_EQ(machine, c.machine) << c.name;
        EXPECT_EQ(action, c.action) << c.name;
        EXPECT_EQ(dest, c.dest) << c.name;
        EXPECT_EQ(in, timecodetext({c.stored[0], c.stored[1], c.stored[2], c.stored[3]})) << c.name;
        EXPECT_EQ(out, timecodetext({c.stored[4], c.stored[5], c.stored[6], c.stored[7]})) << c.name;
        EXPECT_EQ(loopbytes(2), c.after) << c.name;
        EXPECT_EQ(loopbytes(1), neighbour) << c.name;
        EXPECT_TRUE(st.kbdchanged) << c.name;
        EXPECT_FALSE(p.pressedafter) << c.name;
    }
}

TEST_F(KeysTest, MacroKeyChoosesItsNumberInTheMacroTable)
{
    machine();
    TJyeButton *key = w->keys[14];
    key->Tag = 250; // "Macro C"
    picker->setkeyfunction(key);
    st.machinekbd.setMacro(2, 5);

    int listkind = -1, tagin = -1;
    folder.modal = [&](QDialog &d) {
        ASSERT_EQ(&d, picker);
        listkind = picker->listkind;
        tagin = picker->Tag;
        const auto rows = picker->DescriptionList->findItems("ZK Macro 65: Loop", Qt::MatchContains);
        ASSERT_EQ(rows.size(), 1);
        picker->DescriptionList->setCurrentItem(rows[0]);
        QTest::mouseClick(picker->BitBtn3, Qt::LeftButton);
    };
    Press p = shiftpress(key);
    EXPECT_EQ(listkind, 129);
    EXPECT_EQ(tagin, 5);
    EXPECT_EQ(st.machinekbd.macro(2), 66);
    EXPECT_EQ(w->Macro[2]->text(), "MC:ZKLoop");
    EXPECT_EQ(key->Caption(), "MC:ZKLoop");
    EXPECT_TRUE(st.kbdchanged);
    EXPECT_FALSE(p.pressedafter);

    // Cancel keeps the number; the definition counts as changed all the same.
    st.kbdchanged = false;
    folder.modal = [&](QDialog &) { QTest::mouseClick(picker->BitBtn2, Qt::LeftButton); };
    p = shiftpress(key);
    EXPECT_EQ(st.machinekbd.macro(2), 66);
    EXPECT_TRUE(st.kbdchanged);
    EXPECT_FALSE(p.pressedafter);
}

TEST_F(KeysTest, ShiftPressOnAKeyWithoutParametersDoesNothing)
{
    struct Case {
        const char *name;
        int type, code;
    } cases[] = {
        {"machine: a transport key", 0, 1},
        {"machine: past the loop keys", 0, 176},
        {"machine: a User code means nothing", 0, 48},
        {"monitor: a plain key", 1, 1},
        {"monitor: User-K has no chooser", 1, 58},
        {"monitor: past the outputs", 1, 96},
        {"monitor: a locate code means nothing", 1, 162},
    };
    create();
    for (const Case &c : cases) {
        w->MonitorControl1Click(c.type == 0 ? w->mcnctrl : w->MonitorControl1);
        w->updkbddta();
        TJyeButton *key = w->keys[11];
        key->Tag = c.code;
        w->updkbddta();
        const QByteArray m = image(0), n = image(1);
        st.kbdchanged = false;
        nopicker();
        const Press p = shiftpress(key);
        EXPECT_EQ(image(0), m) << c.name;
        EXPECT_EQ(image(1), n) << c.name;
        EXPECT_FALSE(st.kbdchanged) << c.name;
        EXPECT_TRUE(w->shiftheld) << c.name;
        EXPECT_FALSE(st.toprow) << c.name;
        EXPECT_TRUE(p.pressedafter) << c.name; // no editor took the release: an ordinary press
    }
}

// ---- monitor control ------------------------------------------------------------------------

TEST_F(KeysTest, LevelKeysOpenTheLevelDialogAndOnlyTrimsAreStored)
{
    struct Case {
        const char *name;
        int code;
        QString title;
        int zero, max;
        int startTag;   // the dialog's Tag before the press
        int stored;     // the output trim before (trim keys only)
        int steps;      // Increase (+) or Decrease (-) clicks
        QString shown;  // the level as the dialog opens
        int trimafter;  // -1: no byte of the image changes
    } cases[] = {
        {"Dim opens at its last level", 2, "Set DIM cut", 0, 80, 7, 0, 1, "+3.5dB", -1},
        {"Cal-B", 66, "Set Calibrate B level", 0, 240, 100, 0, -2, "+50.0dB", -1},
        {"Cal-D, a level above max opens at zero", 68, "Set Calibrate D level", 0, 240, 300, 0, 0, "+0.0dB", -1},
        {"Sub: a stored 20 opens at zero, stored back as 8", 83, "Set Output Trim", 8, 16, 50, 20, 0, "+0.0dB", 8},
        {"Sub: stepped", 83, "Set Output Trim", 8, 16, 0, 10, 3, "+1.0dB", 13},
        {"last output, stepping stops at the top", 95, "Set Output Trim", 8, 16, 0, 15, 4, "+3.5dB", 16},
    };
    monitor();
    for (const Case &c : cases) {
        TJyeButton *key = w->keys[2];
        key->Tag = c.code;
        if (c.trimafter >= 0)
            st.monitorkbd.setOuttrim(c.code, std::uint8_t(c.stored));
        const QByteArray before = image(1);
        prog->SetgainF->Tag = c.startTag;
        st.kbdchanged = false;
        QString title, shown;
        int zero = -1, max = -1;
        TSetgainF::ShowHook() = [&](TSetgainF &d) {
            title = d.Title->text();
            zero = d.gainzero;
            max = d.gainmax;
            shown = d.Level->text();
            for (int s = 0; s < std::abs(c.steps); ++s)
                QTest::mouseClick(c.steps > 0 ? d.Increase : d.Decrease, Qt::LeftButton);
            closeby(d, Close::Ok, d.BitBtn1, d.BitBtn1);
        };
        nopicker();
        const Press p = shiftpress(key);
        EXPECT_EQ(title, c.title) << c.name;
        EXPECT_EQ(zero, c.zero) << c.name;
        EXPECT_EQ(max, c.max) << c.name;
        EXPECT_EQ(shown, c.shown) << c.name;
        QByteArray expected = before;
        if (c.trimafter >= 0)
            expected[qsizetype(TMonitorKbd::outtrimsOffset) + c.code - 80] = char(c.trimafter);
        EXPECT_EQ(image(1), expected) << c.name;
        EXPECT_TRUE(st.kbdchanged) << c.name;
        EXPECT_TRUE(st.toprow) << c.name;
        EXPECT_FALSE(p.pressedafter) << c.name;
    }
}

TEST_F(KeysTest, ShiftKeyTogglesTheLayerOnlyWithShift)
{
    monitor();
    TJyeButton *shiftkey = w->keys[10];
    shiftkey->Tag = 15;
    w->keys[16]->Tag = 48; // User-A
    w->updkbddta();
    st.monitorkbd.setFormatassign(0, 2);
    st.monitorkbd.setFormatassign(8, 5);
    w->setkbdval();
    const QByteArray before = image(1);
    nopicker();

    // A plain press is a key test: the layer stays.
    QTest::mousePress(shiftkey, Qt::LeftButton);
    EXPECT_TRUE(shiftkey->Timedout()); // an ordinary press, held until its release
    QTest::mouseRelease(shiftkey, Qt::LeftButton);
    EXPECT_TRUE(w->shiftf->isHidden());
    EXPECT_FALSE(st.kbdchanged);

    shiftpress(shiftkey);
    EXPECT_FALSE(w->shiftf->isHidden());
    EXPECT_EQ(w->keys[16]->Caption(), st.monitorkbd.formatname(5));
    EXPECT_TRUE(st.kbdchanged);
    EXPECT_EQ(image(1), before);

    shiftpress(shiftkey, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_TRUE(w->shiftf->isHidden());
    EXPECT_EQ(w->keys[16]->Caption(), st.monitorkbd.formatname(2));

    // In machine control the code means something else and toggles nothing.
    w->mcnctrl->trigger();
    shiftkey->Tag = 15;
    shiftpress(shiftkey);
    EXPECT_TRUE(w->shiftf->isHidden());
}

TEST_F(KeysTest, UserKeysChooseTheFormatOfTheirSlotOnTheLayerShown)
{
    struct Case {
        const char *name;
        bool shiftlayer;
        int code;
        int slot;       // -1: the key has no slot on this layer
        int storedin;   // the slot's value before
        int choose;     // line chosen, -1: none
        Close how;
        int after;      // the slot's value after
        int highlight;  // the line selected as the chooser opens
        QString caption;
    } cases[] = {
        {"User-A normal: slot 0", false, 48, 0, 0, 5, Close::Ok, 5, 0, "fmt5"},
        {"User-C normal: slot 2, close box keeps the line", false, 50, 2, 7, -2, Close::CloseBox, 7, 7, "fmt7"},
        {"User-A shift: slot 8", true, 48, 8, 8, 1, Close::Ok, 1, 8, "fmt1"},
        {"User-B shift: slot 9", true, 49, 9, 9, 12, Close::Return, 12, 9, "fmt12"},
        {"no line chosen keeps the slot", false, 51, 3, 4, -1, Close::Ok, 4, 4, "fmt4"},
        {"a slot naming no format opens with no line and stays", false, 52, 4, 20, -2, Close::Ok, 20, -1, ""},
        {"User-I shift: no slot, nothing opens", true, 56, -1, 0, 0, Close::Ok, 0, 0, ""},
        {"User-J shift: no slot, nothing opens", true, 57, -1, 0, 0, Close::Ok, 0, 0, ""},
    };
    monitor();
    for (int f = 0; f < 16; ++f) {
        TMonFormat rec = st.monitorkbd.format(f);
        rec.setName(QStringLiteral("fmt%1").arg(f));
        st.monitorkbd.setFormat(f, rec);
    }
    for (const Case &c : cases) {
        w->shiftf->setVisible(c.shiftlayer);
        TJyeButton *key = w->keys[17];
        key->Tag = c.code;
        key->setCaption(QString());
        if (c.slot >= 0)
            st.monitorkbd.setFormatassign(c.slot, std::uint8_t(c.storedin));
        const QByteArray before = image(1);
        prog->SelFormatF->BitBtn2->show();
        st.kbdchanged = false;
        int opened = 0, highlight = -9;
        bool editshown = true;
        TSelFormatF::ShowHook() = [&](TSelFormatF &d) {
            ++opened;
            editshown = !d.BitBtn2->isHidden();
            highlight = d.Monformat->ItemIndex();
            if (c.choose >= 0)
                d.Monformat->setItemIndex(c.choose);
            else if (c.choose == -1)
                d.Monformat->setItemIndex(-1);
            closeby(d, c.how, d.BitBtn1, d.Monformat);
        };
        nopicker();
        const Press p = shiftpress(key);
        EXPECT_EQ(p.pressedafter, c.slot < 0) << c.name; // pressed only while no editor opened
        if (c.slot < 0) {
            EXPECT_EQ(opened, 0) << c.name;
            EXPECT_EQ(image(1), before) << c.name;
            EXPECT_FALSE(st.kbdchanged) << c.name;
            EXPECT_FALSE(prog->SelFormatF->BitBtn2->isHidden()) << c.name;
            continue;
        }
        EXPECT_EQ(opened, 1) << c.name;
        EXPECT_FALSE(editshown) << c.name;
        EXPECT_EQ(highlight, c.highlight) << c.name;
        QByteArray expected = before;
        expected[qsizetype(TMonitorKbd::formatassignOffset) + c.slot] = char(c.after);
        EXPECT_EQ(image(1), expected) << c.name;
        EXPECT_EQ(key->Caption(), c.caption) << c.name;
        EXPECT_TRUE(st.kbdchanged) << c.name;
    }
}

// A format chosen for a slot names every key that shows the slot on the layer shown, not
// only the key pressed; keys of other slots keep their names.
TEST_F(KeysTest, AChosenFormatRecaptionsEveryKeyOfItsSlot)
{
    struct Case {
        const char *name;
        bool shiftlayer;
        std::vector<std::pair<int, int>> keys; // key, code; the first is pressed
        int slot;
        std::vector<QString> after;            // captions of those keys afterwards
    } cases[] = {
        {"normal layer", false, {{17, 48}, {16, 48}, {20, 48}, {18, 49}, {19, 56}}, 0,
         {"fmt5", "fmt5", "fmt5", "fmt1", "fmt8"}},
        {"Shift layer", true, {{17, 48}, {16, 48}, {18, 49}, {19, 56}}, 8, {"fmt5", "fmt5", "fmt9", "User-I"}},
    };
    monitor();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int f = 0; f < 16; ++f) {
            TMonFormat rec = st.monitorkbd.format(f);
            rec.setName(QStringLiteral("fmt%1").arg(f));
            st.monitorkbd.setFormat(f, rec);
            st.monitorkbd.setFormatassign(f, std::uint8_t(f));
        }
        w->shiftf->setVisible(c.shiftlayer);
        for (const auto &[k, code] : c.keys)
            st.monitorkbd.setKeycode(k, std::uint8_t(code));
        w->setkbdval();
        TSelFormatF::ShowHook() = [](TSelFormatF &d) {
            d.Monformat->setItemIndex(5);
            closeby(d, Close::Ok, d.BitBtn1, d.Monformat);
        };
        shiftpress(w->keys[std::size_t(c.keys[0].first)]);
        EXPECT_EQ(st.monitorkbd.formatassign(c.slot), 5);
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            EXPECT_EQ(w->keys[std::size_t(c.keys[i].first)]->Caption(), c.after[i]) << "key " << c.keys[i].first;
        // What a redraw shows is what the keys show already.
        const QStringList shown = captions();
        w->setkbdval();
        EXPECT_EQ(captions(), shown);
    }
}

// The macro number set from the Set menu names every key of that macro at once, also
// when it goes back to 0 and the keys show their table caption again.
TEST_F(KeysTest, AMacroNumberFromTheSetMenuRecaptionsEveryKeyOfItsMacro)
{
    machine();
    for (std::size_t k : {3u, 14u, 20u})
        w->keys[k]->Tag = 250; // "Macro C"
    w->keys[5]->Tag = 251;     // "Macro D"
    for (TJyeButton *key : w->keys)
        picker->setkeyfunction(key);
    st.machinekbd.setMacro(3, 66);
    w->updmacrolable();
    for (const auto &[typed, caption] : std::vector<std::pair<QString, QString>>{
             {"66", "MC:ZKLoop"}, {"0", "Macro C"}, {"300", "MC:" + macroname(44)}, {"abc", "Macro C"}}) {
        SCOPED_TRACE(typed.toStdString());
        JyDlgHooks().entry = [&](int, const QString &, const QString &, const QString &, QString &value) {
            value = typed;
            return 1;
        };
        w->Macro[2]->trigger();
        for (std::size_t k : {3u, 14u, 20u})
            EXPECT_EQ(w->keys[k]->Caption(), caption) << k;
        EXPECT_EQ(w->keys[5]->Caption(), "MD:ZKLoop");
    }
}

// ---- edits in the keys survive a redraw ---------------------------------------------------

TEST_F(KeysTest, RedrawsKeepTheCodesAssignedByRightClick)
{
    monitor();
    auto assign = [&](TJyeButton *key, int code) {
        folder.modal = [&, code](QDialog &) {
            picker->Tag = code;
            picker->done(1);
        };
        QTest::mouseClick(key, Qt::RightButton);
        folder.modal = nullptr;
        ASSERT_EQ(key->Tag, code);
    };
    assign(w->keys[10], 15);   // Shift
    assign(w->keys[3], 61);
    assign(w->keys[19], 50);   // User-C
    st.monitorkbd.setFormatassign(2, 3);
    st.monitorkbd.setFormatassign(10, 6);

    shiftpress(w->keys[10]);
    ASSERT_FALSE(w->shiftf->isHidden());
    EXPECT_EQ(w->keys[10]->Tag, 15);
    EXPECT_EQ(w->keys[3]->Tag, 61);
    EXPECT_EQ(w->keys[19]->Tag, 50);
    EXPECT_EQ(w->keys[19]->Caption(), st.monitorkbd.formatname(6));
    EXPECT_EQ(st.monitorkbd.keycode(3), 61);

    // The format editor's OK redraws the keys too.
    assign(w->keys[5], 66);
    TDefFormat::ShowHook() = [](TDefFormat &d) { QTest::mouseClick(d.BitBtn2, Qt::LeftButton); };
    prog->DefFormat->Tag = 0;
    EXPECT_EQ(prog->DefFormat->ShowModal(), 1);
    EXPECT_EQ(w->keys[5]->Tag, 66);
    EXPECT_EQ(w->keys[5]->Caption(), "Cal-B");
    EXPECT_EQ(w->keys[3]->Tag, 61);
    EXPECT_EQ(st.monitorkbd.keycode(5), 66);
}

// ---- macro entry from the menu --------------------------------------------------------------

TEST_F(KeysTest, MacroMenuEntersANumberByText)
{
    struct Case {
        const char *name;
        QString typed;
        int result; // of the entry: 1 OK, 2 Cancel
        int stored;
    } cases[] = {
        {"a number", "66", 1, 66},
        {"300 keeps its low byte", "300", 1, 44},
        {"-1 is 255", "-1", 1, 255},
        {"no number is 0", "abc", 1, 0},
        {"Cancel keeps the number", "99", 2, 5},
    };
    machine();
    for (const Case &c : cases) {
        st.machinekbd.setMacro(2, 5);
        st.kbdchanged = false;
        QString prompt, caption, def;
        int kind = -1;
        JyDlgHooks().entry = [&](int k, const QString &p, const QString &cap, const QString &d, QString &value) {
            kind = k;
            prompt = p;
            caption = cap;
            def = d;
            value = c.typed;
            return c.result;
        };
        w->Macro[2]->trigger();
        EXPECT_EQ(kind, 0) << c.name;
        EXPECT_EQ(prompt, "Enter Macro Number ") << c.name;
        EXPECT_EQ(caption, "Macro key C") << c.name;
        EXPECT_EQ(def, "5") << c.name;
        EXPECT_EQ(st.machinekbd.macro(2), c.stored) << c.name;
        EXPECT_EQ(w->Macro[2]->text(), "MC:" + macroname(c.stored)) << c.name;
        EXPECT_FALSE(st.kbdchanged) << c.name;
    }
    // Each item edits its own macro.
    JyDlgHooks().entry = [](int, const QString &, const QString &cap, const QString &, QString &value) {
        value = cap.right(1) == "H" ? "7" : "1";
        return 1;
    };
    w->Macro[7]->trigger();
    EXPECT_EQ(st.machinekbd.macro(7), 7);
    EXPECT_EQ(st.machinekbd.macro(6), 0);
}

// ---- the device link window on a preselected block -----------------------------------------

TEST_F(KeysTest, ConnectWindowOpensOnItsBlockAfterTheKeysGoIntoTheImage)
{
    struct Case {
        const char *name;
        int type;
        bool macros;    // Set > ZK/QK Macro > Download, else Connect > Download
        int index;
        QString text;
    } cases[] = {
        {"machine, Connect", 0, false, 1, "Keyboard"},
        {"machine, macros", 0, true, 8, "ZK Macros"},
        {"monitor, Connect", 1, false, 1, "Keyboard"},
        {"monitor, macros: no such block", 1, true, -1, ""},
    };
    create();
    for (const Case &c : cases) {
        w->MonitorControl1Click(c.type == 0 ? w->mcnctrl : w->MonitorControl1);
        w->keys[7]->Tag = 0x2A;
        int index = -9;
        QString text;
        folder.modal = [&](QDialog &d) {
            ASSERT_EQ(&d, link);
            index = link->ComboBox1->currentIndex();
            text = link->ComboBox1->currentText();
        };
        (c.macros ? w->Downmacro : w->Download1)->trigger();
        EXPECT_EQ(index, c.index) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(c.type == 0 ? st.machinekbd.keycode(7) : st.monitorkbd.keycode(7), 0x2A) << c.name;
    }
}

// Closing the Connect window stops its transfer: no frame of it follows the close, a key
// test afterwards goes out alone, and the window's timer comes to rest.
TEST_F(KeysTest, ClosingTheConnectWindowStopsItsTransfer)
{
    TKbdSim sim;
    ASSERT_NO_FATAL_FAILURE(createOnKeyboard(sim));
    auto writes = [&] {
        return std::count_if(sim.frames.begin(), sim.frames.end(),
                             [](const QByteArray &f) { return f.startsWith(QByteArray::fromHex("03B1")); });
    };
    int sent = -1;
    folder.modal = [&](QDialog &d) {
        ASSERT_EQ(&d, link);
        link->ComboBox1->setCurrentIndex(5); // "Locates": 192 frames
        QTest::mouseClick(link->Setkey, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return writes() >= 20; }));
        sent = link->transfer.eeptr;
        d.close();
    };
    w->Download1->trigger();
    ASSERT_GE(sent, 20);
    EXPECT_FALSE(link->isVisible());
    EXPECT_EQ(link->transfer.state, 0);

    const QByteArray key = QByteArray::fromHex("01B8") + char(0x41) + char((0x01 + 0xB8 + 0x41) & 0xFF);
    w->keys[2]->Tag = 0x41;
    QTest::mouseClick(w->keys[2], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sim.frames.contains(key); }));
    EXPECT_TRUE(waitFor([&] { return !link->Timer1->isActive(); }, 2000));
    QTest::qWait(300); // six ticks: time enough for a transfer that went on
    EXPECT_EQ(writes(), sent);
    EXPECT_EQ(sim.frames.last(), key);
    EXPECT_FALSE(link->Timer1->isActive());
}

// An answer the keyboard misses is charged to the frame that missed it: a key or jog frame
// without an answer is reported on its own, a transfer stopped by closing the Connect window
// is not reported at all, and the next Download, with the keyboard answering again, sends
// every frame of its block, whether it starts at once or after the wait is over.
TEST_F(KeysTest, AMissedAnswerIsNotChargedToTheNextTransfer)
{
    TKbdSim sim;
    ASSERT_NO_FATAL_FAILURE(createOnKeyboard(sim));
    auto writes = [&] {
        QList<QByteArray> w;
        for (const QByteArray &f : sim.frames)
            if (f.startsWith(QByteArray::fromHex("03B1")))
                w << f;
        return w;
    };
    auto keytest = [&] {
        sim.miss = 1;
        w->keys[2]->Tag = 0x41;
        const qsizetype before = sim.frames.size();
        QTest::mouseClick(w->keys[2], Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return sim.frames.size() > before; }));
        EXPECT_EQ(sim.frames.last(), QByteArray::fromHex("01B841FA"));
    };
    auto jog = [&] {
        sim.miss = 2;
        const QPoint at = w->Shape1->mapToGlobal(QPoint(100, 100));
        const qsizetype before = sim.frames.size();
        QCursor::setPos(at);
        QTest::mousePress(w->Shape1, Qt::LeftButton, {}, QPoint(100, 100));
        QCursor::setPos(at + QPoint(20, 0));
        w->Timer1Timer();
        QTest::mouseRelease(w->Shape1, Qt::LeftButton, {}, QPoint(120, 100));
        ASSERT_TRUE(waitFor([&] { return sim.frames.size() >= before + 2; }));
        EXPECT_EQ(sim.frames.last(), QByteArray::fromHex("21210042"));
    };
    // Connect > Download of "Locates", closed while the keyboard has not answered a frame.
    auto closed = [&] {
        const qsizetype before = sim.frames.size();
        sim.silentAfter = int(before) + 5;
        folder.modal = [&](QDialog &d) {
            link->ComboBox1->setCurrentIndex(5);
            QTest::mouseClick(link->Setkey, Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return sim.frames.size() == before + 6; }));
            QTest::qWait(10);
            ASSERT_NE(link->link.replywait, 0);
            d.close();
        };
        w->Download1->trigger();
        sim.silentAfter = -1;
        EXPECT_EQ(link->transfer.state, 0);
    };
    struct Case {
        const char *name;
        std::function<void()> miss;
        bool waitover; // Download only once the missed answer's wait has run out
        bool reported; // then "Abort No Coms" on red: the frame that missed it was the user's test
    };
    const Case cases[] = {
        {"key frame, Download at once", keytest, false, false},
        {"key frame, Download after the wait", keytest, true, true},
        {"jog frames, Download at once", jog, false, false},
        {"jog frames, Download after the wait", jog, true, true},
        {"Connect closed, Download at once", closed, false, false},
        {"Connect closed, Download after the wait", closed, true, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(c.miss());
        if (c.waitover) {
            EXPECT_TRUE(waitFor([&] { return !link->Timer1->isActive(); }, 3000));
            EXPECT_EQ(link->umessage->text() == "Abort No Coms", c.reported) << link->umessage->text().toStdString();
            if (c.reported) {
                EXPECT_EQ(link->umessage->palette().color(QPalette::Window), QColor(255, 0, 0));
            }
        }
        // The Keyboard block holds other codes in each case, so that its frames tell the cases apart.
        for (int k = 0; k < 22; ++k)
            w->keys[std::size_t(k)]->Tag = int(16 * i + k);
        const qsizetype before = writes().size();
        QString umessage, label2;
        folder.modal = [&](QDialog &d) {
            EXPECT_EQ(link->ComboBox1->currentIndex(), 1);
            QTest::mouseClick(link->Setkey, Qt::LeftButton);
            EXPECT_TRUE(waitFor([&] { return link->transfer.state == 0; }, 5000));
            umessage = link->umessage->text();
            label2 = link->Label2->text();
            d.done(2);
        };
        w->Download1->trigger();
        const QList<QByteArray> sent = writes().mid(before);
        EXPECT_EQ(sent.size(), 22);
        for (int k = 0; k < std::min<int>(22, int(sent.size())); ++k) {
            const QByteArray body = QByteArray::fromHex("03B101") + char(k) + char(16 * i + k);
            EXPECT_EQ(sent[k], body + char(TPtyDevice::checksum(body, 5))) << k;
        }
        EXPECT_EQ(umessage, "Download key values");
        EXPECT_EQ(label2, "finished");
        EXPECT_TRUE(waitFor([&] { return !link->Timer1->isActive(); }, 3000));
    }
}

// ---- key test on the keyboard ---------------------------------------------------------------

// A plain left press sends 01 B8 code checksum; Ctrl and Alt do not matter; Shift, the
// middle and the right button send nothing. The keyboard answers no key frame, so each
// expected frame is waited for, and a last frame closes the sequence: whatever should not
// have been sent would have arrived before it.
TEST_F(KeysTest, PlainLeftPressSendsTheKeyCodeToTheKeyboard)
{
    TKbdSim sim;
    ASSERT_NO_FATAL_FAILURE(createOnKeyboard(sim));
    auto frame = [](int code) {
        return QByteArray::fromHex("01B8") + char(code) + char((0x01 + 0xB8 + code) & 0xFF);
    };
    auto waitframes = [&](qsizetype n) { waitFor([&] { return sim.frames.size() >= n; }); };
    // Dialogs of the keys act at once, so nothing waits for a person.
    TtcenterF::ShowHook() = [](TtcenterF &d) { d.done(1); };
    folder.modal = [](QDialog &d) { d.done(2); };

    struct Case {
        const char *name;
        int type;
        int key, code;
        Qt::MouseButton button;
        Qt::KeyboardModifiers mods;
        bool sends;
    } cases[] = {
        {"top row", 0, 2, 0x41, Qt::LeftButton, Qt::NoModifier, true},
        {"second row", 0, 12, 0x9F, Qt::LeftButton, Qt::NoModifier, true},
        {"Ctrl", 0, 3, 0x42, Qt::LeftButton, Qt::ControlModifier, true},
        {"Alt", 0, 13, 0x43, Qt::LeftButton, Qt::AltModifier, true},
        {"Ctrl and Alt, second row", 0, 15, 0x47, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, true},
        {"Shift and Ctrl, top row", 0, 1, 0xA1, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, false},
        {"Shift edits instead", 0, 4, 0xA0, Qt::LeftButton, Qt::ShiftModifier, false},
        {"middle", 0, 5, 0x44, Qt::MiddleButton, Qt::NoModifier, false},
        {"right opens the picker", 0, 14, 0x45, Qt::RightButton, Qt::NoModifier, false},
        {"monitor: Shift key plainly", 1, 10, 15, Qt::LeftButton, Qt::NoModifier, true},
        {"monitor: Shift on a trim edits", 1, 6, 83, Qt::LeftButton, Qt::ShiftModifier, false},
        {"future application: plain", 2, 7, 0x46, Qt::LeftButton, Qt::NoModifier, true},
        {"future application: Shift does nothing", 2, 8, 162, Qt::LeftButton, Qt::ShiftModifier, false},
    };
    TSetgainF::ShowHook() = [](TSetgainF &d) { d.done(1); };
    QList<QByteArray> expected;
    for (const Case &c : cases) {
        st.kbdsettings.setKbdtype(c.type);
        TJyeButton *key = w->keys[std::size_t(c.key)];
        key->Tag = c.code;
        QTest::mouseClick(key, c.button, c.mods);
        if (c.sends)
            expected << frame(c.code);
        waitframes(expected.size());
    }
    EXPECT_TRUE(w->shiftf->isHidden());
    w->keys[9]->Tag = 0x77;
    QTest::mouseClick(w->keys[9], Qt::LeftButton);   // the last frame
    expected << frame(0x77);
    waitframes(expected.size());
    EXPECT_EQ(sim.frames, expected);
}

} // namespace
