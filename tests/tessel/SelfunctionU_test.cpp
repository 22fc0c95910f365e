/*
 * Tests the function picker: which table each listkind and top-row flag lists, how OK, Cancel,
 * Return and Escape set the modal result and Tag, which line it opens on, and how setkeyfunction
 * dresses a key. pick() sets listkind, the state's toprow and Tag, then routes jy::ModalHook so
 * the chosen action runs inside ShowModal. TearDown clears the hook so it never reaches another
 * test. BitBtn3 acts as OK with result 1, and BitBtn2 as Cancel with result 2.
 */
#include "SelfunctionU.h"

#include "JyeButton.h"
#include "modal.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class PickerTest : public ::testing::Test {
protected:
    TesselState st;
    TSelFunctionF picker{st};
    TJyeButton key;

    void TearDown() override { jy::ModalHook() = nullptr; }

    // Shows the picker for a code, lets `act` choose, returns the modal result.
    int pick(int listkind, bool toprow, int code, const std::function<void()> &act)
    {
        picker.listkind = listkind;
        st.toprow = toprow;
        picker.Tag = code;
        // The hook captures `act` by reference, which holds because ShowModal returns before
        // pick() does.
        jy::ModalHook() = [&](QDialog &) { act(); };
        return picker.ShowModal();
    }
    QString line(int i) const { return picker.DescriptionList->item(i)->text(); }
};

TEST_F(PickerTest, ListsTheTableOfItsKind)
{
    struct Case {
        int listkind;
        bool toprow;
        int lines;
        const char *last;
    };
    // For kind 0 the top-row list has two lines fewer than the full list, 159 against 161, and
    // ends on Shift. Kind 2 lists nothing.
    const Case cases[] = {
        {0, true, 159, "160: Shift    : Shift"},
        {0, false, 161, nullptr},
        {1, true, 50, nullptr},
        {129, true, 33, nullptr},
        {2, false, 0, nullptr},
    };
    for (const Case &c : cases) {
        pick(c.listkind, c.toprow, 0, [&] {
            ASSERT_EQ(picker.DescriptionList->count(), c.lines) << c.listkind << c.toprow;
            if (c.last) {
                EXPECT_EQ(line(c.lines - 1).left(int(strlen(c.last))), c.last);
            }
        });
    }
    pick(0, false, 0, [&] {
        EXPECT_EQ(line(0), "0:          : None");
        EXPECT_EQ(line(1), "1: []       : Stop");
        EXPECT_TRUE(line(158).startsWith("158: Locate1"));
    });
}

TEST_F(PickerTest, OkGivesTheChosenCodeAndCancelKeepsIt)
{
    // Shift, the last line of a top-row list.
    EXPECT_EQ(pick(0, true, 1, [&] {
                  // Row 158 of a top-row list is Shift, so OK gives code 60.
                  picker.DescriptionList->setCurrentRow(158);
                  QTest::mouseClick(picker.BitBtn3, Qt::LeftButton);
              }),
              1);
    EXPECT_EQ(picker.Tag, 60);
    EXPECT_EQ(pick(0, false, 1, [&] {
                  // Cancel returns 2 and keeps Tag at 1 even though row 45 is selected.
                  picker.DescriptionList->setCurrentRow(45);
                  QTest::mouseClick(picker.BitBtn2, Qt::LeftButton);
              }),
              2);
    EXPECT_EQ(picker.Tag, 1);
    // Return is OK, Escape is Cancel.
    pick(0, false, 1, [&] {
        picker.DescriptionList->setCurrentRow(45);
        // Return on the list acts as OK; row 45 of the full list holds code 61.
        QTest::keyClick(picker.DescriptionList, Qt::Key_Return);
    });
    EXPECT_EQ(picker.Tag, 61);
    EXPECT_EQ(pick(0, false, 61, [&] {
                  picker.DescriptionList->setCurrentRow(3);
                  // Escape cancels, so Tag stays 61 despite row 3 being selected.
                  QTest::keyClick(picker.DescriptionList, Qt::Key_Escape);
              }),
              2);
    EXPECT_EQ(picker.Tag, 61);
}

TEST_F(PickerTest, OpensOnTheLineOfThePresentCode)
{
    // A code no monitor row holds opens on None; OK then gives 0.
    pick(1, false, 99, [&] {
        // No row of kind 1 holds code 99, so the picker opens on row 0, None, and OK gives 0.
        EXPECT_EQ(picker.DescriptionList->currentRow(), 0);
        QTest::mouseClick(picker.BitBtn3, Qt::LeftButton);
    });
    EXPECT_EQ(picker.Tag, 0);
    // The last row with the code wins, and the list is scrolled to it.
    pick(0, false, 61, [&] {
        // Code 61 sits on rows 45 and 157, and the picker opens on the later one.
        EXPECT_EQ(picker.DescriptionList->currentRow(), 157);
        const QRect r = picker.DescriptionList->visualItemRect(picker.DescriptionList->item(157));
        EXPECT_TRUE(picker.DescriptionList->viewport()->rect().intersects(r));
    });
}

TEST_F(PickerTest, OkWithoutALineActsAsCancel)
{
    // A top-row key on a locate code has no line; the empty list of type 2 has none either.
    for (auto [kind, code] : {std::pair{0, 71}, std::pair{0, 76}, std::pair{2, 5}}) {
        const int r = pick(kind, true, code, [&] {
            // With no current line, OK returns 2 like Cancel and Tag keeps the key's code.
            EXPECT_EQ(picker.DescriptionList->currentRow(), -1);
            QTest::mouseClick(picker.BitBtn3, Qt::LeftButton);
        });
        EXPECT_EQ(r, 2) << code;
        EXPECT_EQ(picker.Tag, code);
    }
}

TEST_F(PickerTest, DressesAKeyForItsCode)
{
    struct Case {
        int listkind, code;
        const char *caption;
        QColor fill, text;
        const char *hint;
    };
    const Case cases[] = {
        {0, 61, "Chase Bi", QColor(0, 0, 255), QColor(255, 255, 255), "$3D:- "},
        {0, 73, "Off", QColor(0, 255, 0), QColor(0, 0, 0), "$49:- "},
        {0, 60, "Shift", QColor(255, 255, 0), QColor(0, 0, 255), "$3C:- Shift"},
        {1, 99, "", QColor(0xC0, 0xC0, 0xC0), QColor(255, 255, 255), "$00:- None"},
        {0, 248, "Macro A", QColor(), QColor(), "$F8:- "},
    };
    int told = 0;
    // OnDressed is called with the key once for each setkeyfunction call.
    picker.OnDressed = [&](TJyeButton *k) {
        EXPECT_EQ(k, &key);
        ++told;
    };
    for (const Case &c : cases) {
        picker.listkind = c.listkind;
        key.Tag = c.code;
        picker.setkeyfunction(&key);
        EXPECT_EQ(key.Tag, c.code) << "the key keeps its code";
        EXPECT_EQ(key.Caption(), c.caption) << c.code;
        if (c.fill.isValid()) {
            EXPECT_EQ(key.Colors().Fill_Lit(), c.fill) << c.code;
            EXPECT_EQ(key.Colors().Text_Lit(), c.text) << c.code;
        }
        // The hint is "$", the code as two upper-case hex digits, ":- " and then the description.
        // 61 gives $3D and 248 gives $F8.
        EXPECT_TRUE(key.toolTip().startsWith(c.hint)) << key.toolTip().toStdString();
    }
    // Five calls in the loop, one per case.
    EXPECT_EQ(told, 5);
    picker.listkind = 0;
    key.Tag = 248;
    picker.setkeyfunction(&key);
    // Code 248 takes its description from row 58 of machinefunctions.
    const auto &row = machinefunctions[58];
    EXPECT_EQ(key.toolTip(), "$F8:- " + row.descriptiontext());
}

TEST(PickerMacroName, CaptionOrNumber)
{
    // Code 66 has a caption; the other codes come back as their decimal number.
    EXPECT_EQ(TSelFunctionF::macroname(66), "ZKLoop");
    EXPECT_EQ(TSelFunctionF::macroname(5), "5");
    EXPECT_EQ(TSelFunctionF::macroname(0), "0");
}

} // namespace
