// Texts that wider stand-in faces used to cut: drawn offscreen with the installed faces,
// each shows whole at the form's size, measured with the font its control draws with.

#include "mainwindowfixture.h"

#include "KeypadU.h"
#include "SetgainU.h"
#include "comnumberu.h"
#include "downloadu.h"
#include "gpou.h"
#include "gridroom.h"
#include "timecode.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

class FittedTexts : public MainWindowTest {};

} // namespace

TEST_F(FittedTexts, MacroCaptionsFitTheirKeys)
{
    create();
    const struct {
        int macro, number;
        const char *caption;
        int key;   // 0..9 top row (65 pixels), 10..21 the other rows (75)
    } rows[] = {
        {0, 66, "MA:ZKLoop", 0}, {7, 84, "MH:Locate", 1}, {0, 66, "MA:ZKLoop", 10}, {7, 84, "MH:Locate", 21},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.caption + std::string(" on key ") + std::to_string(r.key + 1));
        st.machinekbd.bytes[TMachineKbd::macrosOffset + std::size_t(r.macro)] = std::uint8_t(r.number);
        TJyeButton *key = w->keys[std::size_t(r.key)];
        key->Tag = 248 + r.macro;
        w->updmacrolable();
        ASSERT_EQ(key->Caption(), r.caption);
        (void)key->grab();   // painted as on the screen
        const int margin = key->TabStop() ? 4 : 2;
        EXPECT_LE(QFontMetrics(key->CaptionFont()).horizontalAdvance(key->Caption()), key->width() - 2 * margin);
        EXPECT_EQ(key->width(), r.key < 10 ? 65 : 75);
        // The key keeps the form's face and height; only its width gives.
        EXPECT_EQ(key->CaptionFont().family(), "Tahoma");
        EXPECT_EQ(key->CaptionFont().pixelSize(), r.key < 10 ? 11 : 13);
    }
    // A caption that fits is drawn in the key's own font.
    TJyeButton *plain = w->keys[2];
    plain->setCaption("1");
    EXPECT_EQ(plain->CaptionFont(), plain->font());
}

namespace {

class FittedGrid : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TesselState st;
    TComNumberF chooser;
    std::unique_ptr<TDownloadf> dl;
    std::unique_ptr<TGPOF> w;
    void SetUp() override
    {
        st.kbdsettings.setProgdir(dir.path() + "/");
        st.kbdsettings.setKbdtype(0);
        st.kbdsettings.setShowclip(true);
        dl = std::make_unique<TDownloadf>(st, chooser);
        w = std::make_unique<TGPOF>(st);
        w->Downloadf = dl.get();
    }
    void TearDown() override
    {
        w.reset();
        dl.reset();
    }
    // Every text of the shown grids fits its column, in the font its cell draws with.
    void expectAllFit()
    {
        for (TStringGrid *g : w->grids) {
            if (!g->isVisible())
                continue;
            for (int r = 0; r < g->RowCount(); ++r)
                for (int c = 0; c < g->ColCount(); ++c) {
                    const QTableWidgetItem *i = g->item(r, c);
                    if (!i || i->text().isEmpty() || g->columnWidth(c) == 0)
                        continue;
                    EXPECT_LE(QFontMetrics(i->font()).horizontalAdvance(i->text()), drawnroom(g, c))
                        << g->objectName().toStdString() << " " << i->text().toStdString();
                }
        }
    }
};

} // namespace

TEST_F(FittedGrid, ClipNumbersTimecodesAndNamesFitTheirColumns)
{
    const struct {
        int mode;
        std::uint16_t clip;
    } rows[] = {{1, 0}, {2, 322}, {2, 9999}, {3, 322}, {3, 1234}};
    for (const auto &r : rows) {
        SCOPED_TRACE("mode " + std::to_string(r.mode) + " clip " + std::to_string(r.clip));
        for (int n = 1; n <= 32; ++n) {
            st.machinekbd.setCueclip(n, r.clip);
            st.machinekbd.setTimecode(TMachineKbd::cueOffset(n), {0x23, 0x59, 0x59, 0x29});
        }
        for (int n = 1; n <= 16; ++n)
            st.machinekbd.setLoopclip(n, r.clip);
        w->Tag = r.mode;
        w->show();
        if (r.mode != 1) {
            EXPECT_EQ(w->grids[0]->Cells(2, 1), QString::number(r.clip));
            EXPECT_GT(w->grids[0]->columnWidth(2), 0);
        }
        EXPECT_EQ(w->grids[0]->Cells(1, 0), "Timecode");
        expectAllFit();
        // The timecode column fits a whole timecode in the grid's own font.
        EXPECT_LE(QFontMetrics(w->grids[0]->font()).horizontalAdvance("00:00:00:00"), drawnroom(w->grids[0], 1));
        w->close();
    }
}

TEST(FittedDialogs, KeypadEntryAndLevelFitAtTheFormsSize)
{
    TKeypadF keypad;
    keypad.show();
    EXPECT_EQ(keypad.Entry->width(), 111);
    EXPECT_EQ(keypad.Entry->font().pixelSize(), 19);
    EXPECT_LE(QFontMetrics(keypad.Entry->font()).horizontalAdvance("00:00:00:00"),
              keypad.Entry->contentsRect().width() - 4);

    TSetgainF level;
    level.gainzero = 0;
    level.gainmax = 240;
    level.Tag = 240;
    level.show();
    EXPECT_EQ(level.Level->text(), "+120.0dB");
    EXPECT_EQ(level.Level->width(), 79);
    EXPECT_EQ(level.Level->font().pixelSize(), 19);
    EXPECT_LE(QFontMetrics(level.Level->font()).horizontalAdvance(level.Level->text()), level.Level->width() - 8);
}

namespace {

// The Connect window of the keyboard type shown in either sans-serif face at the sizes a
// desktop may give; the box around its list and buttons keeps the form's size in each.
void inEachConnectFace(int kbdtype, const std::function<void(TDownloadf &)> &check)
{
    for (const char *family : {"DejaVu Sans", "Liberation Sans"}) {
        if (!QFontDatabase::hasFamily(family)) {
            ADD_FAILURE() << family << " is not installed";
            continue;
        }
        for (int px : {11, 12, 13, 16}) {
            SCOPED_TRACE(testing::Message() << family << " " << px << "px");
            TesselState st;
            st.kbdsettings.setKbdtype(kbdtype);
            TComNumberF chooser;
            TDownloadf w(st, chooser);
            QFont f(family);
            f.setPixelSize(px);
            w.setFont(f);
            w.show();
            check(w);
            EXPECT_EQ(w.Keyboad->size(), QSize(105, 145));
        }
    }
}

} // namespace

// The Connect window's buttons leave the style's margins free on both sides of their
// texts.
TEST(FittedDialogs, ConnectButtonsKeepTheirMargins)
{
    inEachConnectFace(0, [](TDownloadf &w) {
        for (QPushButton *b : {w.Setkey, w.Loadkey, w.verifykey}) {
            const QFontMetrics fm(b->font());
            QStyleOptionButton opt;
            opt.initFrom(b);
            const QSize needed = b->style()->sizeFromContents(
                QStyle::CT_PushButton, &opt, QSize(fm.horizontalAdvance(b->text()), fm.height()), b);
            EXPECT_LE(needed.width(), b->width()) << b->text().toStdString();
            EXPECT_LE(needed.height(), b->height()) << b->text().toStdString();
        }
    });
}

// The Connect window's block list shows each block's name whole in its field, for either
// keyboard type.
TEST(FittedDialogs, ConnectBlockListShowsItsItemsWhole)
{
    for (int type : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "keyboard type " << type);
        inEachConnectFace(type, [type](TDownloadf &w) {
            QComboBox *list = w.ComboBox1;
            ASSERT_EQ(list->count(), type == 0 ? 9 : 6);
            // The label draws the chosen item one pixel in from each side of the field.
            QStyleOptionComboBox opt;
            opt.initFrom(list);
            opt.frame = list->hasFrame();
            const QRect field =
                list->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, list);
            const QFontMetrics fm(list->font());
            for (int i = 0; i < list->count(); ++i)
                EXPECT_LE(fm.horizontalAdvance(list->itemText(i)), field.width() - 2) << list->itemText(i).toStdString();
        });
    }
}
