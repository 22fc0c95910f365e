// The format chooser: its lines, the selection it opens with, Edit, and what a
// close without a line leaves to the caller.

#include "SetgainU.h"
#include "closeways.h"
#include "defformatu.h"
#include "selformatU.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test builds one chooser sel over shared state st, with editor ed as its Edit window, so a
// name committed in ed shows in st and in sel's lines.
class FormatChooser : public ::testing::Test {
protected:
    TesselState st;
    TSetgainF gain;
    TDefFormat ed{st};
    TSelFormatF sel{st, ed};
    QList<int> edited; // Tag of each opening of the editor

    void SetUp() override
    {
        // The format names come from st.monitorkbd, so the sixteen lines read the defaults set
        // here.
        st.monitorkbd.setdefaults();
        ed.SetgainF = &gain;
        TDefFormat::ShowHook() = [this](TDefFormat &e) {
            edited << e.Tag;
            e.formatname->setText(QStringLiteral("Renamed%1").arg(e.Tag));
            e.BitBtn2->click();
        };
    }
    // Both hooks are reached through the classes rather than one object, so one left set would act
    // in later tests.
    void TearDown() override
    {
        TDefFormat::ShowHook() = nullptr;
        TSelFormatF::ShowHook() = nullptr;
    }

    // The selection is taken from Tag at showing; hiding first makes a chooser that is already
    // open run that opening again.
    void open(int tag)
    {
        sel.hide();
        sel.Monformat->Tag = tag;
        sel.show();
    }
};

TEST_F(FormatChooser, ListsTheSixteenFormatsAndSelectsTheTaggedLine)
{
    open(3);
    EXPECT_EQ(sel.windowTitle(), "Select Format");
    ASSERT_EQ(sel.Monformat->count(), 16);
    EXPECT_EQ(sel.Monformat->item(0)->text(), "1:StereoA4");
    EXPECT_EQ(sel.Monformat->item(1)->text(), "2:LCRS    ");
    EXPECT_EQ(sel.Monformat->item(15)->text(), "16:StereoA4");
    // Line numbers count from 1, so Tag 3 selects item 3, the line starting "4:".
    EXPECT_EQ(sel.Monformat->ItemIndex(), 3);
    EXPECT_EQ(sel.chosenformat(), 3);
    EXPECT_EQ(sel.focusWidget(), sel.Monformat);
}

TEST_F(FormatChooser, EditRenamesTheLineAndKeepsItSelected)
{
    open(3);
    QTest::mouseClick(sel.BitBtn2, Qt::LeftButton);
    EXPECT_EQ(edited, QList<int>{3});
    EXPECT_EQ(sel.Monformat->item(3)->text(), "4:Renamed3");
    EXPECT_EQ(sel.Monformat->ItemIndex(), 3);
    EXPECT_EQ(sel.Monformat->Tag, 3);
    EXPECT_TRUE(sel.isVisible()); // Edit leaves the chooser open for the next edit

    // A click on another line, then Edit again, edits that one.
    QListWidgetItem *line = sel.Monformat->item(6);
    QTest::mouseClick(sel.Monformat->viewport(), Qt::LeftButton, {}, sel.Monformat->visualItemRect(line).center());
    QTest::mouseClick(sel.BitBtn2, Qt::LeftButton);
    EXPECT_EQ(edited, (QList<int>{3, 6}));
    EXPECT_EQ(sel.Monformat->item(6)->text(), "7:Renamed6");
    EXPECT_EQ(sel.Monformat->Tag, 6);
    EXPECT_EQ(st.monitorkbd.formatname(6), "Renamed6");
}

// Only tags 0 to 15 name a line of the sixteen, so 16, 255 and -1 open with none selected.
TEST_F(FormatChooser, WithNoLineEditDoesNothingAndTheCallerKeepsTheSlot)
{
    for (int tag : {16, 255, -1}) {
        edited.clear();
        open(tag);
        EXPECT_EQ(sel.Monformat->ItemIndex(), -1) << tag;
        EXPECT_EQ(sel.chosenformat(), std::nullopt) << tag;
        QTest::mouseClick(sel.BitBtn2, Qt::LeftButton);
        EXPECT_TRUE(edited.isEmpty()) << tag;
        EXPECT_EQ(sel.Monformat->Tag, tag);
        sel.close();
        // The test expects result 2 and no chosen format, which leaves the slot to the caller.
        EXPECT_EQ(sel.result(), 2);
        EXPECT_EQ(sel.chosenformat(), std::nullopt) << tag;
    }
}

TEST_F(FormatChooser, ClosingKeepsTheLineItOpenedWith)
{
    for (const CloseCase &c : closeways) {
        open(5);
        closeby(sel, c.how, sel.BitBtn1, sel.Monformat);
        EXPECT_FALSE(sel.isVisible()) << c.name;
        EXPECT_EQ(sel.result(), c.result) << c.name;
        EXPECT_EQ(sel.chosenformat(), 5) << c.name;
    }
}

TEST_F(FormatChooser, ModalChoiceByKeyboard)
{
    open(0);
    QTest::keyClick(sel.Monformat, Qt::Key_Down);
    QTest::keyClick(sel.Monformat, Qt::Key_Down);
    QTest::keyClick(sel.Monformat, Qt::Key_Return);
    EXPECT_EQ(sel.result(), 1);
    EXPECT_EQ(sel.chosenformat(), 2);
}

// The hook sees the window hidden, so ShowModal ends the modeless showing before its own; the
// chosen format comes from Tag 4, set after opening.
TEST_F(FormatChooser, ModalUseWhileTheEditWindowIsOpenEndsThatShowing)
{
    open(1); // the modeless window of the format list
    ASSERT_TRUE(sel.isVisible());
    sel.BitBtn2->hide();
    sel.Monformat->Tag = 4;
    bool visibleInHook = true;
    TSelFormatF::ShowHook() = [&](TSelFormatF &s) {
        visibleInHook = s.isVisible();
        s.BitBtn1->click();
    };
    EXPECT_EQ(sel.ShowModal(), 1);
    EXPECT_FALSE(visibleInHook);
    EXPECT_EQ(sel.chosenformat(), 4);
}

} // namespace
