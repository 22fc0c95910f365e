/*
 * Makes the font families named by the forms resolve, through Qt's substitution table, to
 * installed families of similar widths, and shrinks fonts until given texts fit. FitFont first
 * lowers the stretch and then the size. FitComboBox measures its edit field through the style,
 * fits its font with FitFont, and widens its popup list. FirstShow is an event filter, parented to
 * a widget, that runs one function at the widget's first Show event and then deletes itself.
 * OnFirstShow and IconAtFirstShow defer work through it.
 */
#include "formfonts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWidget>

#include <algorithm>

namespace jy {

namespace {

const QStringList sans{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
const QStringList mono{QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")};

// Returns the largest horizontal advance among the texts, or 0 for an empty list.
int widest(const QFont &font, const QStringList &texts)
{
    const QFontMetrics fm(font);
    int w = 0;
    for (const QString &t : texts)
        w = std::max(w, fm.horizontalAdvance(t));
    return w;
}

class FirstShow : public QObject {
public:
    // Because the widget is its parent, the filter is destroyed with the widget even if the widget
    // is never shown.
    FirstShow(QWidget *widget, std::function<void()> function) : QObject(widget), fn(std::move(function))
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The function is moved out and cleared before it runs. A Show that arrives while it runs,
        // or before deleteLater takes effect, finds fn empty and does nothing.
        if (event->type() == QEvent::Show && fn) {
            watched->removeEventFilter(this);
            const std::function<void()> f = std::move(fn);
            fn = nullptr;
            deleteLater();
            f();
        }
        // Returning false lets every event, the Show included, still reach the widget.
        return false;
    }

private:
    std::function<void()> fn;
};

} // namespace

const std::vector<TFormFace> &FormFaces()
{
    // Liberation Sans has the widths of Arial, which the dialog faces come nearest to;
    // Liberation Mono those of Courier New.
    static const std::vector<TFormFace> faces{
        {QStringLiteral("MS Sans Serif"), sans},
        {QStringLiteral("Microsoft Sans Serif"), sans},
        {QStringLiteral("Tahoma"), sans},
        {QStringLiteral("Arial"), sans},
        {QStringLiteral("Courier New"), mono},
        {QStringLiteral("Courier"), mono},
    };
    return faces;
}

void InstallFormFaces()
{
    for (const TFormFace &f : FormFaces()) {
        QFont::removeSubstitutions(f.family);
        QFont::insertSubstitutions(f.family, f.standins);
    }
}

QFont FitFont(QFont font, const QStringList &texts, int width)
{
    // With no room at all there is nothing to fit to, so the font comes back unchanged.
    if (width <= 0)
        return font;
    const int natural = widest(font, texts);
    if (natural <= width)
        return font;
    // Narrower first: the text keeps the height the form gave it.
    constexpr int leaststretch = 75;
    // A stretch of 0 means no stretch was set, and it is treated as 100 %.
    const int base = font.stretch() > 0 ? font.stretch() : 100;
    // The first guess is proportional and is then stepped down one percent at a time. For example,
    // with base 100, width 110 and natural width 120, the guess is 91; with width 80 it is 66,
    // which is raised to 75.
    int stretch = std::max(leaststretch, base * width / natural);
    font.setStretch(stretch);
    while (stretch > leaststretch && widest(font, texts) > width)
        font.setStretch(--stretch);
    // Then smaller, down to the least size that still reads.
    if (font.pixelSize() > 0) {
        while (font.pixelSize() > 8 && widest(font, texts) > width)
            font.setPixelSize(font.pixelSize() - 1);
    } else {
        while (font.pointSizeF() > 6 && widest(font, texts) > width)
            font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    return font;
}

void FitComboBox(QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    opt.frame = combo->hasFrame();
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    // The field's own margins on both sides, and the cursor.
    combo->setFont(FitFont(combo->font(), items, field.width() - 6));
    // The list takes the combo box's font; its items have margins of their own.
    QAbstractItemView *view = combo->view();
    // Only a list that would be wider than the combo box gets a minimum width; a narrower list is
    // left as it is.
    const int needed = widest(view->font(), items) + 2 * view->frameWidth() + 24;
    if (needed > combo->width())
        view->setMinimumWidth(needed);
}

void OnFirstShow(QWidget *widget, std::function<void()> function)
{
    new FirstShow(widget, std::move(function));
}

void IconAtFirstShow(QAbstractButton *button, QStyle::StandardPixmap icon)
{
    // The button pointer is captured and used when the window first shows.
    OnFirstShow(button->window(), [button, icon] { button->setIcon(button->style()->standardIcon(icon)); });
}

} // namespace jy
