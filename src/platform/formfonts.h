#pragma once
// The faces the forms were laid out with, and the installed faces of the same widths
// that draw in their place; and the one way a control's font is made to fit its text.

#include <QFont>
#include <QStyle>
#include <QStringList>

#include <functional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QWidget;

namespace jy {

struct TFormFace {
    QString family;          // as the forms name it
    QStringList standins;    // nearest first; DejaVu last, always there but wider
};

// Every face the forms name, with its stand-ins.
const std::vector<TFormFace> &FormFaces();

// Lets each form face resolve to its first installed stand-in. Call once, after the
// application object exists and before the first window.
void InstallFormFaces();

// The font narrowed (down to 75 % of its width), then made smaller (down to 8 pixels),
// until the widest of the texts fits the width. A font that fits comes back unchanged.
QFont FitFont(QFont font, const QStringList &texts, int width);

// The combo box's font fitted so that its longest item shows whole in its field, and its
// list made wide enough for every item.
void FitComboBox(QComboBox *combo);

// Runs the function once, when the widget is first shown: font matching and measuring
// wait until then, so that creating a window stays cheap.
void OnFirstShow(QWidget *widget, std::function<void()> function);

// The style's standard icon on the button from its window's first showing on: the icon
// theme is looked up then, not while the program starts.
void IconAtFirstShow(QAbstractButton *button, QStyle::StandardPixmap icon);

} // namespace jy
