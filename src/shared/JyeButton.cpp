/*
 * Implements the button's colour set and the owner-drawn button. TJyColors holds fourteen colours;
 * a changed value fires OnChange, and the button wires that to a repaint. Painting picks fill,
 * ring and text colours by the light state. A mouse press or double click goes through press(),
 * which runs OnMouseDown first; droppress called inside that callback cancels the press. A press
 * then ends on release (which may fire clicks), on droppress, or on setTimedout (a right click).
 * Both release and droppress report OnUpdTimer(false).
 */
#include "JyeButton.h"

#include "formfonts.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
const QColor clSilver(0xC0, 0xC0, 0xC0);
const QColor clBlack(0x00, 0x00, 0x00);
const QColor clGray(0x80, 0x80, 0x80);
} // namespace

// ---------------------------------------------------------------- TJyColors

QColor TJyColors::DefaultColor(int index)
{
    // Indices 0..3 (fill Off..Lit) and 12 start silver, 13 gray, and 4..11 (rings and text) black;
    // e.g. iRing_Lit (7) gives black.
    if (index < iRing_Off || index == iFill_Disabled)
        return clSilver;
    if (index == iRing_Disabled)
        return clGray;
    return clBlack;
}

TJyColors::TJyColors()
{
    for (int i = 0; i < Count; ++i)
        FColors[std::size_t(i)] = DefaultColor(i);
}

TJyColors::TJyColors(const TJyColors &other) : FColors(other.FColors) {}

TJyColors &TJyColors::operator=(const TJyColors &other)
{
    FColors = other.FColors;
    return *this;
}

QColor TJyColors::GetIndexedColor(int index) const
{
    // An index outside 0..13 reads as a default-constructed, invalid QColor.
    if (index < 0 || index >= Count)
        return {};
    return FColors[std::size_t(index)];
}

void TJyColors::SetIndexedColor(int index, const QColor &value)
{
    // An equal value returns before OnChange, so re-setting the same colour causes no repaint.
    if (index < 0 || index >= Count || FColors[std::size_t(index)] == value)
        return;
    FColors[std::size_t(index)] = value;
    if (OnChange)
        OnChange(this);
}

// ---------------------------------------------------------------- TJyeButton

TJyeButton::TJyeButton(QWidget *parent) : QWidget(parent)
{
    // Any change of a single colour repaints through ColorsChanged; FColors is a member, so the
    // captured this lives as long as the handler.
    FColors.OnChange = [this](TJyColors *) { ColorsChanged(); };
    resize(80, 20);
    // Focus comes from the focus keys or the owner, never from a click.
    setFocusPolicy(Qt::TabFocus);
}

TJyeButton::~TJyeButton() = default;

void TJyeButton::ColorsChanged() { update(); }

void TJyeButton::setCornerStyle(TJyeCornerStyle value)
{
    FCornerStyle = value;
    update();
}

void TJyeButton::setCornerRadius(std::uint16_t value)
{
    // Kept as a diameter; radius 5 stores 10, and CornerRadius halves it back.
    FCornerDiameter = std::uint16_t(2u * value);
    update();
}

void TJyeButton::setLit(bool value)
{
    // setLit maps true to the full state 3 and false to state 0.
    if (value == FLit)
        return;
    FLit = value;
    setLitState(value ? 3 : 0);
    update();
}

void TJyeButton::setLitState(int value)
{
    if (value < 0 || value > 3 || value == FLitState)
        return;
    FLitState = value;
    // Only a non-zero state sets FLit; state 0 leaves FLit as it was, so setLit(false) is the call
    // that clears it.
    if (value > 0)
        FLit = true;
    update();
}

void TJyeButton::setColors(const TJyColors &value)
{
    // Goes entry by entry through SetIndexedColor, so this button's OnChange handler is kept and
    // fires for each changed entry.
    for (int i = 0; i < TJyColors::Count; ++i)
        FColors.SetIndexedColor(i, value.GetIndexedColor(i));
    update();
}

void TJyeButton::setRingWidth(int value)
{
    if (value < 0 || value >= 4 || value == FRingWidth)
        return;
    FRingWidth = value;
    update();
}

void TJyeButton::setClear(bool value)
{
    if (value == FClear)
        return;
    FClear = value;
    update();
}

void TJyeButton::setCaption(const QString &value)
{
    if (value == FCaption)
        return;
    FCaption = value;
    update();
}

void TJyeButton::setTabStop(bool value)
{
    FTabStop = value;
    // Besides the focus policy, the flag sets the caption margin: 4 pixels with a tab stop, 2
    // without.
    setFocusPolicy(value ? Qt::TabFocus : Qt::NoFocus);
    update();
}

void TJyeButton::setFontColor(const QColor &value)
{
    if (value == FFontColor)
        return;
    FFontColor = value;
    update();
}

void TJyeButton::setTimedout(bool)
{
    // The argument is ignored; only a press in progress is ended. The repaint shows it released
    // before OnRightClick. The later mouse release finds FPressed false, so it fires no click,
    // only OnMouseUp.
    if (!FPressed)
        return;
    FPressed = false;
    repaint();
    if (OnRightClick)
        OnRightClick(this);
}

void TJyeButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int W = width(), H = height();
    // Outlines follow the pixel grid: a 1-pixel pen on (0,0)-(W-1,H-1) covers the outer pixels.
    const QRect outline(0, 0, W - 1, H - 1);

    // Clear mode paints the parent's background over the whole button and draws nothing else.
    if (FClear) {
        const QWidget *pw = parentWidget();
        const QColor bg = pw ? pw->palette().color(pw->backgroundRole()) : palette().color(QPalette::Window);
        p.fillRect(rect(), bg);
        return;
    }

    QColor brush, pen;
    if (isEnabled()) {
        // A state picks its colours at state, state+4 and state+8; e.g. state 2 uses fill 2, ring
        // 6 and text 10. An enabled paint overwrites FFontColor, so setFontColor only shows while
        // disabled.
        brush = FColors.GetIndexedColor(FLitState);
        pen = FColors.GetIndexedColor(FLitState + 4);
        FFontColor = FColors.GetIndexedColor(FLitState + 8);
    } else {
        brush = FColors.GetIndexedColor(TJyColors::iFill_Disabled);
        pen = FColors.GetIndexedColor(TJyColors::iRing_Disabled);
    }
    // With ring width 0 the outline is drawn in the fill colour; a 0-width QPen is a 1-pixel
    // cosmetic pen.
    if (FRingWidth == 0)
        pen = brush;

    // A held press thickens the ring by two pixels: width 1 becomes 3.
    const int penWidth = FPressed ? FRingWidth + 2 : FRingWidth;
    const qreal radius = FCornerDiameter / 2.0;
    p.setBrush(brush);
    p.setPen(QPen(pen, penWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    if (FCornerStyle == jycRound)
        p.drawRoundedRect(outline, radius, radius, Qt::AbsoluteSize);
    else
        p.drawRect(outline);

    const QFont face = CaptionFont();
    p.setFont(face);
    if (hasFocus()) {
        p.setPen(QPen(pen, 1, Qt::DotLine));
        p.drawRoundedRect(QRect(2, 2, W - 5, H - 5), radius, radius, Qt::AbsoluteSize);
    }

    const QFontMetrics fm(face);
    const int tw = fm.horizontalAdvance(FCaption);
    const int th = fm.height();
    const int m = FTabStop ? 4 : 2;
    const QRect textRect(m, m, W - 2 * m, H - 2 * m);
    // isValid skips the refill on tiny buttons; e.g. W=6 with margin 4 gives width -2.
    if (textRect.isValid())
        p.fillRect(textRect, brush);
    p.setClipRect(textRect);
    p.setPen(FFontColor);
    // The caption is centred on the whole button and clipped to the margin area; e.g. W=80 and
    // tw=30 start it at x=25.
    p.drawText((W - tw) / 2, (H - th) / 2 + fm.ascent(), FCaption);
}

QFont TJyeButton::CaptionFont() const
{
    const int m = FTabStop ? 4 : 2;
    const int room = width() - 2 * m;
    // The fitted font is recomputed only when the room, the caption or the base font changed since
    // the last fit.
    if (room != FFitWidth || FCaption != FFitCaption || font() != FFitBase) {
        FFitBase = font();
        FFitCaption = FCaption;
        FFitWidth = room;
        FFitFont = jy::FitFont(FFitBase, {FCaption}, room);
    }
    return FFitFont;
}

void TJyeButton::droppress()
{
    // Inside OnMouseDown, only a mark is left; press() checks it after the callback returns and
    // stops before setting FPressed.
    if (FInMouseDown) {
        FPressDropped = true;
        return;
    }
    if (!FPressed)
        return;
    FPressed = false;
    repaint();
    if (OnUpdTimer)
        OnUpdTimer(this, false);
}

void TJyeButton::press(QMouseEvent *event)
{
    FInMouseDown = true;
    FPressDropped = false;
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->modifiers(), event->position().toPoint());
    FInMouseDown = false;
    if (FPressDropped) {
        FPressDropped = false;
        return;
    }
    // The pressed button is added to those held. For example, a right press while left is held
    // records both, and the release then fires OnRightClick and OnClick.
    FPressButtons = event->buttons() | event->button();
    FPressShift = event->modifiers();
    FPressed = true;
    repaint();
    if (OnUpdTimer)
        OnUpdTimer(this, true);
}

void TJyeButton::mousePressEvent(QMouseEvent *event)
{
    press(event);
    event->accept();
}

void TJyeButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second click of a double click is a further press.
    press(event);
    event->accept();
}

void TJyeButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (FPressed) {
        FPressed = false;
        repaint();
        // The mouse is held only for a left press; a right press counts over the button alone.
        const bool counts = (FPressButtons & Qt::LeftButton) || rect().contains(event->position().toPoint());
        if (counts) {
            if ((FPressButtons & Qt::RightButton) && OnRightClick)
                OnRightClick(this);
            if ((FPressButtons & Qt::LeftButton) && OnClick)
                OnClick(this);
        }
        // Reported for every press that ends here, whether or not it counted as a click.
        if (OnUpdTimer)
            OnUpdTimer(this, false);
    }
    if (OnMouseUp)
        OnMouseUp(this, event->button(), event->modifiers(), event->position().toPoint());
    event->accept();
}

void TJyeButton::keyPressEvent(QKeyEvent *event)
{
    // Alt combinations go to QWidget's default handler, which ignores them so they pass to the
    // parent.
    if (event->modifiers() & Qt::AltModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    // The arrow keys belong to the form: they move the focus.
    case Qt::Key_Right:
    case Qt::Key_Down:
        focusNextPrevChild(true);
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        focusNextPrevChild(false);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Every key-down counts, so a held Return repeats the click.
        if (OnClick)
            OnClick(this);
        break;
    default:
        break;
    }
    // Every other key is accepted and does nothing, so it does not reach the parent.
    event->accept();
}

void TJyeButton::focusInEvent(QFocusEvent *)
{
    if (FTabStop)
        update();
}

void TJyeButton::focusOutEvent(QFocusEvent *)
{
    if (FTabStop)
        update();
}

void TJyeButton::changeEvent(QEvent *event)
{
    // Enabling or disabling switches between the state colours and the disabled pair.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}
