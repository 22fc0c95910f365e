// The forms' faces and their stand-ins, the fit of a font to its texts, and work put off
// until a window is first shown.

#include "formfonts.h"

#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

int widest(const QFont &f, const QStringList &texts)
{
    int w = 0;
    for (const QString &t : texts)
        w = std::max(w, QFontMetrics(f).horizontalAdvance(t));
    return w;
}

QFont pixelfont(const char *family, int px, bool bold = false)
{
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

} // namespace

// Every face the forms name draws with its first stand-in (the install script installs
// them), and the font keeps the name the form gave it, as the settings files store it.
TEST(FormFaces, EachFormFaceDrawsWithItsStandIn)
{
    const struct {
        const char *family;
        const char *drawnwith;
    } rows[] = {
        {"MS Sans Serif", "Liberation Sans"}, {"Tahoma", "Liberation Sans"},     {"Arial", "Liberation Sans"},
        {"Courier New", "Liberation Mono"},   {"Courier", "Liberation Mono"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.family);
        const QFont f = pixelfont(r.family, 11);
        EXPECT_EQ(QFontInfo(f).family(), r.drawnwith);
        EXPECT_EQ(f.family(), r.family);
    }
    for (const jy::TFormFace &face : jy::FormFaces()) {
        SCOPED_TRACE(face.family.toStdString());
        ASSERT_FALSE(face.standins.isEmpty());
        EXPECT_EQ(QFontInfo(QFont(face.family)).family(), face.standins.first());
        EXPECT_TRUE(face.standins.last().startsWith("DejaVu"));
    }
}

TEST(FormFaces, FitFontNarrowsThenShrinksUntilTheTextsFit)
{
    const struct {
        const char *name;
        QFont font;
        QStringList texts;
        int width;   // <= 0: the font's natural width minus -width percent
        bool unchanged;
    } rows[] = {
        {"fits already", pixelfont("Tahoma", 11, true), {"MH:Locate"}, 200, true},
        {"no room given", pixelfont("Tahoma", 11, true), {"MH:Locate"}, 0, true},
        {"a little wide", pixelfont("Tahoma", 11, true), {"MA:ZKLoop"}, -10, false},
        {"widest of several", pixelfont("MS Sans Serif", 11), {"1", "1: Halvo-1Monitor Control  Unit", "3"}, -12, false},
        {"far too wide", pixelfont("MS Sans Serif", 11), {"00:00:00:00"}, -35, false},
        {"in points", [] { QFont f("Arial"); f.setPointSize(12); return f; }(), {"Record track"}, -40, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const int natural = widest(r.font, r.texts);
        const int width = r.width > 0 ? r.width : r.width == 0 ? 0 : natural * (100 + r.width) / 100;
        const QFont f = jy::FitFont(r.font, r.texts, width);
        if (r.unchanged) {
            EXPECT_EQ(f, r.font);
            continue;
        }
        EXPECT_LE(widest(f, r.texts), width);
        EXPECT_EQ(f.family(), r.font.family());
        EXPECT_EQ(f.bold(), r.font.bold());
        // Narrowed no further than three quarters; smaller only where that is not enough.
        EXPECT_GE(f.stretch(), 75);
        EXPECT_LT(f.stretch(), 100);
        if (f.stretch() > 75) {
            EXPECT_EQ(f.pixelSize(), r.font.pixelSize());
            EXPECT_EQ(f.pointSize(), r.font.pointSize());
        } else {
            EXPECT_TRUE(f.pixelSize() > 0 ? f.pixelSize() < r.font.pixelSize() : f.pointSizeF() < r.font.pointSizeF());
        }
    }
}

TEST(FormFaces, FirstShowRunsOnceAtTheFirstShowingOnly)
{
    QWidget window;
    auto *child = new QWidget(&window);
    int ranWindow = 0, ranChild = 0;
    jy::OnFirstShow(&window, [&] { ++ranWindow; });
    jy::OnFirstShow(child, [&] { ++ranChild; });
    window.resize(50, 50);
    EXPECT_EQ(ranWindow, 0);
    EXPECT_EQ(ranChild, 0);
    window.show();
    EXPECT_EQ(ranWindow, 1);
    EXPECT_EQ(ranChild, 1);
    window.hide();
    window.show();
    EXPECT_EQ(ranWindow, 1);
    EXPECT_EQ(ranChild, 1);

    // A widget that is never shown never runs it, and its end takes the function with it.
    int never = 0;
    {
        QWidget hidden;
        jy::OnFirstShow(&hidden, [&] { ++never; });
    }
    EXPECT_EQ(never, 0);
}

TEST(FormFaces, FittedComboBoxShowsItsLongestItemWhole)
{
    QWidget window;
    auto *c = new QComboBox(&window);
    c->setFont(pixelfont("MS Sans Serif", 11));
    c->setEditable(true);
    c->setGeometry(0, 0, 159, 21);
    const QStringList items{"0: TESSEL  Remote Kbd ", "1: Halvo-1Monitor Control  Unit", "3: Sarvik"};
    c->addItems(items);
    window.show();
    jy::FitComboBox(c);
    EXPECT_EQ(c->width(), 159);
    for (int i = 0; i < c->count(); ++i) {
        SCOPED_TRACE(i);
        c->setCurrentIndex(i);
        const QLineEdit *e = c->lineEdit();
        // The line edit keeps 2 pixels of its own on each side.
        EXPECT_LE(QFontMetrics(e->font()).horizontalAdvance(c->currentText()), e->contentsRect().width() - 4);
    }
}
