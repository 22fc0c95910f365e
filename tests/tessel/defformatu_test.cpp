// The monitor format editor: what a record shows, what OK stores, the presets,
// the trims, and that Cancel stores nothing.

#include "SetgainU.h"
#include "defformatu.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Fixture with a state, a level dialog and the format editor on that state. `stored` counts the
// stores the editor reports.
class FormatEditor : public ::testing::Test {
protected:
    TesselState st;
    TSetgainF gain;
    TDefFormat ed{st};
    int stored = 0; // runs of OnFormatStored

    void SetUp() override
    {
        // Loads the default records, so every test starts from defaultformats. The editor is given
        // the level dialog, which its trim buttons open.
        st.monitorkbd.setdefaults();
        ed.SetgainF = &gain;
        ed.OnFormatStored = [this] { ++stored; };
    }
    // Clears the level-dialog hook so it never reaches another test.
    void TearDown() override { TSetgainF::ShowHook() = nullptr; }

    TMonFormat record(int n) const { return st.monitorkbd.format(n); }

    void open(int n)
    {
        // Hiding first makes the following show() load record n again even when the editor is
        // already visible.
        ed.hide();
        ed.Tag = n;
        ed.show();
    }
    void ok() { QTest::mouseClick(ed.BitBtn2, Qt::LeftButton); }

    // The user picks an item of the preset list.
    void preset(const QString &name)
    {
        const int i = ed.initialformat->findText(name);
        ASSERT_GE(i, 0) << name.toStdString();
        ed.initialformat->setCurrentIndex(i);
        // setCurrentIndex alone does not apply a preset (see the preset-list test), so the
        // activated signal is emitted as a user's pick would emit it.
        emit ed.initialformat->activated(i);
    }

    void setrecord(int n, std::uint8_t in, std::uint8_t mix)
    {
        TMonFormat f = record(n);
        f.bytes[TMonFormat::inputmodeOffset] = in;
        f.bytes[TMonFormat::mixmodeOffset] = mix;
        st.monitorkbd.setFormat(n, f);
    }

    static std::uint8_t mask(const std::array<QCheckBox *, 8> &boxes)
    {
        int m = 0;
        // Box b gives bit b: ticks on inputs 1, 2, 3 and 5 make 0x17.
        for (int b = 0; b < 8; ++b)
            m |= boxes[std::size_t(b)]->isChecked() << b;
        return std::uint8_t(m);
    }
};

TEST_F(FormatEditor, OkWithoutAChangeGivesEveryDefaultRecordBack)
{
    for (int n = 0; n < 16; ++n) {
        st.kbdchanged = false;
        open(n);
        EXPECT_EQ(ed.windowTitle(), QStringLiteral("Set format %1").arg(n + 1));
        ok();
        EXPECT_FALSE(ed.isVisible());
        EXPECT_EQ(ed.result(), 1);
        // OK with no change writes each default record back byte for byte and marks the keyboard
        // changed.
        EXPECT_EQ(record(n).bytes, defaultformats[std::size_t(n)].bytes) << "format " << n;
        EXPECT_TRUE(st.kbdchanged);
    }
    EXPECT_EQ(stored, 16);
}

TEST_F(FormatEditor, ModeBytesSurviveAShowingAndOk)
{
    // Every input byte, with a mix byte that varies alongside. Multi input with
    // IMAX forces the source "Sum LP" (below); stored surrounds above 4 read as 4.
    for (int v = 0; v < 256; ++v) {
        const auto in = std::uint8_t(v);
        // The low three bits are the surround, which is stored as 4 when above 4. For v = 0, 0xA5
        // has surround 5 and becomes 0xA4.
        auto mix = std::uint8_t((v * 37) ^ 0xA5);
        if ((mix & 7) > 4)
            mix = std::uint8_t((mix & ~7) | 4);
        // IMAX is bit 0x80 of the input byte, and a clear 0x08 bit is multi input. That pair
        // forces source 3, so bits 0x30 of the mix are expected set.
        const bool forced = (in & 0x80) && !(in & 0x08);
        if (forced)
            mix |= 0x30;
        setrecord(5, in, mix);
        open(5);
        ok();
        EXPECT_EQ(record(5).inputmode(), in) << v;
        EXPECT_EQ(record(5).mixmode(), mix) << v;
    }
}

TEST_F(FormatEditor, MultiInputWithImaxShowsSumLpAndKeepsTheGain)
{
    setrecord(2, 0x81, 0x82); // Multi, IMAX, channel B; gain "-10 dB", source "LFE", surround "Stereo"
    open(2);
    EXPECT_EQ(ed.LFE->ItemIndex(), 3);
    EXPECT_EQ(ed.Gain->ItemIndex(), 2);
    EXPECT_EQ(ed.inLFE->text(), "Top");
    ok();
    // 0xB2 is gain 2 × 64 + source 3 × 16 + surround 2: the source is forced and the gain kept.
    EXPECT_EQ(record(2).mixmode(), 0xB2);
    EXPECT_EQ(record(2).inputmode(), 0x81);
}

TEST_F(FormatEditor, StoredSurroundAbove4ShowsLbbrAndIsStoredAs4)
{
    for (const std::uint8_t s : {5, 6, 7}) {
        setrecord(3, 0x00, s);
        open(3);
        EXPECT_EQ(ed.Surround->ItemIndex(), 4);
        EXPECT_EQ(ed.InRightX->text(), "8: Right Back");
        ok();
        // A surround of 5, 6 or 7 comes back as 4.
        EXPECT_EQ(record(3).mixmode(), 0x04) << int(s);
    }
}

TEST_F(FormatEditor, DefaultRecordsShowAsTheyAreStored)
{
    open(0); // "StereoA4": stereo input, pair 4
    EXPECT_TRUE(ed.StereoPanel->isVisibleTo(&ed));
    EXPECT_EQ(ed.iptype->ItemIndex(), 1);
    EXPECT_EQ(ed.stereoinput->ItemIndex(), 3);
    const char *stereo[] = {"1:left 1", "2:Right 1", "3:Left 2", "4:Right 2",
                            "5:Left 3", "6:Right 3", "7:Left 4", "8:Right 4"};
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(ed.inboxes()[i]->text(), QString::fromLatin1(stereo[i]));
    // Ticks on inputs 1 and 2 give 0x03.
    EXPECT_EQ(mask(ed.inboxes()), 0x03);
    EXPECT_EQ(mask(ed.out1boxes()), 0x03);
    EXPECT_EQ(mask(ed.out2boxes()), 0x00);
    EXPECT_EQ(ed.Formattrim->text(), "+0.0dB");
    EXPECT_EQ(ed.Stereotrim->text(), "+0.0dB");
    EXPECT_EQ(ed.formatname->text(), "StereoA4");
    EXPECT_EQ(ed.initialformat->currentText(), "Select New Format");
    EXPECT_EQ(ed.focusWidget(), ed.inputchan);

    open(1); // "LCRS    ": multi, LCR order, mono surround
    EXPECT_FALSE(ed.StereoPanel->isVisibleTo(&ed));
    EXPECT_EQ(ed.iptype->ItemIndex(), 0);
    EXPECT_EQ(ed.lcr->ItemIndex(), 1);
    EXPECT_EQ(ed.InLeft->text(), "1:Left");
    EXPECT_EQ(ed.InRight->text(), "2:Centre");
    EXPECT_EQ(ed.InCentre->text(), "3:Right");
    EXPECT_EQ(ed.InLeftSur->text(), "5: Surround");
    EXPECT_EQ(ed.InRightSur->text(), "6:");
    EXPECT_EQ(ed.inLFE->text(), "LFE");
    EXPECT_EQ(mask(ed.inboxes()), 0x17); // inputs 1, 2, 3 and 5
    // In a Qt caption "&&" shows a single '&'.
    EXPECT_EQ(ed.lere->text(), "L&&R Extra");
}

TEST_F(FormatEditor, PresetsSetTheirFieldsAndMasks)
{
    struct Case {
        const char *item;
        int iptype, lcr, surround;
        bool lere, imax;
        int lfe, gain, pair;
        std::uint8_t inmask, outmask1, outmask2;
    };
    // Record 2 ("5.1   B ": multi, LCR, stereo surround, masks 3F FF 00) is the start of every row.
    const Case cases[] = {
        {"Mono", 1, 0, 0, false, false, 0, 0, 0, 0x01, 0x04, 0x00},
        {"Stereo", 1, 0, 0, false, false, 0, 0, 0, 0x03, 0x03, 0x00},
        {"LCRS", 0, 1, 1, false, false, 0, 0, -1, 0x17, 0xF7, 0x00},
        {"LCRlre", 0, 1, 2, false, false, 0, 2, -1, 0x3F, 0xFF, 0x00},
        {"Dolby", 0, 0, 2, false, false, 0, 2, -1, 0x3F, 0xFF, 0x00},
        {"DTS", 0, 0, 2, false, false, 0, 2, -1, 0x3F, 0xFF, 0x00},
        {"DolbyEx", 0, 0, 4, false, false, 0, 2, -1, 0xFF, 0xFF, 0x00},
        {"DTS ES", 0, 0, 4, false, false, 0, 2, -1, 0xFF, 0xFF, 0x00},
        {"Music", 0, 0, 2, false, false, 2, 1, -1, 0x33, 0xFF, 0x00},
        {"SDDS", 0, 0, 2, true, false, 0, 2, -1, 0xFF, 0xFF, 0xC0},
        {"IMAX", 0, 0, 2, false, true, 3, 1, -1, 0xFF, 0xFF, 0xC4},
        {"LRCS", 0, 0, 2, false, false, 0, 0, -1, 0x3F, 0xFF, 0x00}, // reset only
    };
    for (const Case &c : cases) {
        // Every row starts from record 2 and restores it at the end, so rows do not feed each
        // other.
        open(2);
        preset(QString::fromLatin1(c.item));
        const std::string at = c.item;
        EXPECT_EQ(ed.formatname->text(), QString::fromLatin1(c.item)) << at;
        EXPECT_EQ(ed.inputchan->currentIndex(), 1) << at;
        EXPECT_EQ(ed.iptype->ItemIndex(), c.iptype) << at;
        EXPECT_EQ(ed.lcr->ItemIndex(), c.lcr) << at;
        EXPECT_EQ(ed.Surround->ItemIndex(), c.surround) << at;
        EXPECT_EQ(ed.lere->isChecked(), c.lere) << at;
        EXPECT_EQ(ed.IMAX->isChecked(), c.imax) << at;
        EXPECT_EQ(ed.LFE->ItemIndex(), c.lfe) << at;
        EXPECT_EQ(ed.Gain->ItemIndex(), c.gain) << at;
        EXPECT_EQ(ed.stereoinput->ItemIndex(), c.pair) << at;
        EXPECT_EQ(ed.StereoPanel->isVisibleTo(&ed), c.iptype == 1) << at;
        EXPECT_EQ(mask(ed.inboxes()), c.inmask) << at;
        EXPECT_EQ(mask(ed.out1boxes()), c.outmask1) << at;
        EXPECT_EQ(mask(ed.out2boxes()), c.outmask2) << at;
        if (c.iptype == 0)
            EXPECT_EQ(ed.inLFE->text(), c.imax ? "Top" : "LFE") << at;
        else
            EXPECT_EQ(ed.inLFE->text(), "4:Right 2") << at;
        ok();
        const TMonFormat f = record(2);
        EXPECT_EQ(f.inmask(), c.inmask) << at;
        EXPECT_EQ(f.outmask1(), c.outmask1) << at;
        EXPECT_EQ(f.outmask2(), c.outmask2) << at;
        // The mix byte is gain × 64 + source × 16 + LCR × 8 + surround, and the input byte is IMAX
        // × 128 + L&R extra × 64 + pair × 16 + type × 8 + 1. IMAX gives 64 + 48 + 2 = 0x72 and 128
        // + 1 = 0x81, and Dolby gives 0x82 and 0x01, as checked in the next test.
        EXPECT_EQ(f.mixmode(), std::uint8_t(c.gain * 64 + c.lfe * 16 + c.lcr * 8 + c.surround)) << at;
        EXPECT_EQ(f.inputmode(), std::uint8_t(c.imax * 128 + c.lere * 64 + std::max(c.pair, 0) * 16 + c.iptype * 8 + 1))
            << at;
        st.monitorkbd.setFormat(2, defaultformats[2]);
    }
}

TEST_F(FormatEditor, DolbyOnChannelBStoresTheRecordAsExpected)
{
    open(2);
    preset(QStringLiteral("Dolby"));
    ok();
    const TMonFormat f = record(2);
    EXPECT_EQ(f.name(), "Dolby   ");
    EXPECT_EQ(f.bytes[0], 8);
    EXPECT_EQ(f.inputmode(), 0x01);
    EXPECT_EQ(f.mixmode(), 0x82);
    EXPECT_EQ(f.inmask(), 0x3F);
    EXPECT_EQ(f.outmask1(), 0xFF);
    EXPECT_EQ(f.outmask2(), 0x00);
}

TEST_F(FormatEditor, PresetListActsOnTheUsersChoiceOnly)
{
    open(2);
    // Setting the index from code runs nothing, so the name and the fields still come from record
    // 2.
    ed.initialformat->setCurrentIndex(ed.initialformat->findText("Mono")); // from code: nothing runs
    EXPECT_EQ(ed.formatname->text(), "5.1   B ");
    EXPECT_EQ(ed.iptype->ItemIndex(), 0);

    // Typed text names the format and applies the reset only, even an item's name.
    open(2);
    ed.initialformat->lineEdit()->selectAll();
    QTest::keyClicks(ed.initialformat->lineEdit(), "Mono");
    EXPECT_EQ(ed.formatname->text(), "Mono");
    // Typed text matches no item index, so only the reset applies: multi input, surround 2, inputs
    // 1 to 6 ticked.
    EXPECT_EQ(ed.initialformat->ItemIndex(), -1);
    EXPECT_EQ(ed.iptype->ItemIndex(), 0);
    EXPECT_EQ(ed.lcr->ItemIndex(), 0);
    EXPECT_EQ(ed.Surround->ItemIndex(), 2);
    EXPECT_EQ(mask(ed.inboxes()), 0x3F);
}

TEST_F(FormatEditor, ImaxThenTvGivesTheLfeCaptionBackAndKeepsTheSource)
{
    open(2);
    preset(QStringLiteral("IMAX"));
    EXPECT_EQ(ed.inLFE->text(), "Top");
    EXPECT_EQ(ed.LFE->ItemIndex(), 3);
    EXPECT_EQ(ed.Gain->ItemIndex(), 1);
    // The click is aimed at the indicator near the left edge rather than at the widget's centre.
    QTest::mouseClick(ed.TV, Qt::LeftButton, {}, QPoint(4, ed.TV->height() / 2));
    EXPECT_TRUE(ed.TV->isChecked());
    EXPECT_FALSE(ed.IMAX->isChecked());
    EXPECT_EQ(ed.inLFE->text(), "LFE");
    EXPECT_EQ(ed.LFE->ItemIndex(), 3);
    // Unticking TV does what a change of source does: the gain follows the source.
    ed.Gain->setItemIndex(3);
    QTest::mouseClick(ed.TV, Qt::LeftButton, {}, QPoint(4, ed.TV->height() / 2));
    EXPECT_EQ(ed.Gain->ItemIndex(), 1);
}

TEST_F(FormatEditor, SourceChoiceSetsTheGain)
{
    open(1);
    // Gain by source: sources 0 and 1 give gain 2, sources 2 and 3 give gain 1.
    const int gains[] = {2, 2, 1, 1};
    for (int src : {2, 0, 3, 1}) {
        QRadioButton *b = ed.LFE->button(src);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
        EXPECT_EQ(ed.LFE->ItemIndex(), src);
        EXPECT_EQ(ed.Gain->ItemIndex(), gains[src]) << src;
    }
}

TEST_F(FormatEditor, APairChoiceUndoesAHandMadeTick)
{
    open(0);
    // A hand-made output tick, which the pair choice below clears.
    QTest::mouseClick(ed.OutCentre, Qt::LeftButton, {}, QPoint(4, ed.OutCentre->height() / 2));
    EXPECT_TRUE(ed.OutCentre->isChecked());
    QRadioButton *pair2 = ed.stereoinput->button(1);
    QTest::mouseClick(pair2, Qt::LeftButton, {}, QPoint(4, pair2->height() / 2));
    EXPECT_EQ(ed.stereoinput->ItemIndex(), 1);
    EXPECT_FALSE(ed.OutCentre->isChecked());
    // Pair 2 selects inputs 3 and 4, 0x0C.
    EXPECT_EQ(mask(ed.inboxes()), 0x0C);
    ok();
    EXPECT_EQ(record(0).inmask(), 0x0C);
    // 0x18 is pair index 1 × 16 + stereo 8 + channel A 0.
    EXPECT_EQ(record(0).inputmode(), 0x18); // pair 2, stereo, channel A
}

TEST_F(FormatEditor, NameIsPaddedOrMadeUpAndHoldsEightCharacters)
{
    struct Case {
        int n;
        const char *typed;
        const char *stored;
    };
    const Case cases[] = {
        {11, "", "format11"}, // the ninth character, a blank, is cut
        {2, "", "format2 "},  // the 0-based index, while the caption shows 3
        {0, "Ab", "Ab      "},
        {4, "ABCDEFGHIJ", "ABCDEFGH"},
    };
    for (const Case &c : cases) {
        open(c.n);
        ed.formatname->clear();
        QTest::keyClicks(ed.formatname, QString::fromLatin1(c.typed));
        // The name field takes at most 8 characters, so the ten typed are cut to ABCDEFGH.
        EXPECT_LE(ed.formatname->text().size(), 8);
        ok();
        const TMonFormat f = record(c.n);
        EXPECT_EQ(f.name(), QString::fromLatin1(c.stored)) << c.n;
        // Byte 0 is 8 in every stored record, whatever name was typed.
        EXPECT_EQ(f.bytes[0], 8) << c.n;
    }
}

TEST_F(FormatEditor, TrimButtonsOpenTheLevelDialogAndOkStoresTwoOfThem)
{
    struct Case {
        TTagButton *TDefFormat::*button;
        const char *title;
        int zero, max;
        int steps;
        const char *caption;
    };
    const Case cases[] = {
        {&TDefFormat::Formattrim, "Set Input Trim", 30, 60, 3, "+1.5dB"},
        {&TDefFormat::Stereotrim, "Set Stereo Trim", 0, 12, 5, "+2.5dB"},
        {&TDefFormat::Monotrim, "Set Mono Trim", 0, 6, 9, "+3.0dB"},
    };
    // All three trims are set in one showing and stay on their buttons until OK stores them.
    open(7);
    for (const Case &c : cases) {
        TTagButton *b = ed.*c.button;
        QString title;
        int zero = -1, max = -1;
        TSetgainF::ShowHook() = [&](TSetgainF &g) {
            title = g.Title->text();
            zero = g.gainzero;
            max = g.gainmax;
            // The hook steps the level dialog and closes it, so the click returns with no user.
            // Nine steps on 0..6 stop at 6, +3.0dB.
            for (int i = 0; i < c.steps; ++i)
                g.IncreaseClick();
            g.close();
        };
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(title, QString::fromLatin1(c.title));
        EXPECT_EQ(zero, c.zero);
        EXPECT_EQ(max, c.max);
        EXPECT_EQ(b->text(), QString::fromLatin1(c.caption)) << c.title;
    }
    const TMonFormat before = record(7);
    ok();
    TMonFormat expected = before;
    // Input trim 30 + 3 = 33, stereo trim 0 + 5 = 5. Only these two differ from the record before
    // OK.
    expected.setInputtrim(33);
    expected.setStereotrim(5);
    EXPECT_EQ(record(7).bytes, expected.bytes); // the mono trim and byte 14 have no place

    // The mono trim stays on its button to the next opening; the others reload.
    open(7);
    // The mono trim shows the earlier +3.0dB, while the input trim is reloaded from the stored 33.
    EXPECT_EQ(ed.Monotrim->text(), "+3.0dB");
    EXPECT_EQ(ed.Formattrim->text(), "+1.5dB");
}

TEST_F(FormatEditor, InputTrimAboveTheRangeShowsItselfAndOpensAtTheZero)
{
    TMonFormat f = record(6);
    f.setInputtrim(61);
    st.monitorkbd.setFormat(6, f);
    open(6);
    // 61 lies above the range's 60 yet shows as (61 - 30) / 2 = +15.5dB. The level dialog opens at
    // its zero instead.
    EXPECT_EQ(ed.Formattrim->text(), "+15.5dB");
    QString shown;
    TSetgainF::ShowHook() = [&](TSetgainF &g) { shown = g.Level->text(); };
    QTest::mouseClick(ed.Formattrim, Qt::LeftButton);
    EXPECT_EQ(shown, "+0.0dB");
    // The hook neither steps nor closes, and the button takes the dialog's Tag, the zero 30.
    EXPECT_EQ(ed.Formattrim->Tag, 30);
}

TEST_F(FormatEditor, CancelEscapeAndTheCloseBoxStoreNothingReturnStores)
{
    struct Case {
        const char *how;
        int result;
    };
    const Case cases[] = {{"cancel", 2}, {"escape", 2}, {"closebox", 2}, {"return-name", 1}, {"return-preset", 1}};
    for (const Case &c : cases) {
        st.monitorkbd.setdefaults();
        st.kbdchanged = false;
        stored = 0;
        open(9);
        preset(QStringLiteral("SDDS"));
        const std::string how = c.how;
        if (how == "cancel")
            QTest::mouseClick(ed.BitBtn1, Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(ed.formatname, Qt::Key_Escape);
        else if (how == "closebox")
            ed.close();
        else if (how == "return-name")
            QTest::keyClick(ed.formatname, Qt::Key_Return);
        else
            QTest::keyClick(ed.initialformat->lineEdit(), Qt::Key_Return);
        EXPECT_FALSE(ed.isVisible()) << c.how;
        EXPECT_EQ(ed.result(), c.result) << c.how;
        // A result of 2 must leave record 9 at its default, leave kbdchanged false and report no
        // store; Return in either field stores once.
        const bool kept = c.result == 2;
        EXPECT_EQ(record(9).bytes == defaultformats[9].bytes, kept) << c.how;
        EXPECT_EQ(st.kbdchanged, !kept) << c.how;
        EXPECT_EQ(stored, kept ? 0 : 1) << c.how;
    }
}

TEST_F(FormatEditor, OnlyTheSixteenRecordsOpen)
{
    int hooked = 0;
    TDefFormat::ShowHook() = [&](TDefFormat &) { ++hooked; };
    for (int n : {-1, 16, 255}) {
        ed.Tag = n;
        // A Tag outside 0 to 15 makes ShowModal return 2 without the show hook running.
        EXPECT_EQ(ed.ShowModal(), 2);
    }
    EXPECT_EQ(hooked, 0);
    ed.Tag = 15;
    ed.ShowModal();
    EXPECT_EQ(hooked, 1);
    TDefFormat::ShowHook() = nullptr;
}

} // namespace
