#pragma once
// Owner-drawn push button drawn like a lit key of a hardware panel, and its colour set.

#include <QColor>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

// The 14 indexed colours of a button: index = light state + 4 * part (0 fill, 1 ring, 2 text);
// 12 and 13 are the disabled fill and ring.
class TJyColors
{
public:
    static constexpr int Count = 14;
    enum Index {
        iFill_Off, iFill_Dim1, iFill_Dim2, iFill_Lit,
        iRing_Off, iRing_Dim1, iRing_Dim2, iRing_Lit,
        iText_Off, iText_Dim1, iText_Dim2, iText_Lit,
        iFill_Disabled, iRing_Disabled
    };

    TJyColors();
    // Copies the values only; the OnChange of each set stays its own.
    TJyColors(const TJyColors &other);
    TJyColors &operator=(const TJyColors &other);

    // The value at creation of every entry (also its default).
    static QColor DefaultColor(int index);

    QColor GetIndexedColor(int index) const;
    // An equal value does nothing; a new one is stored and reported through OnChange.
    void SetIndexedColor(int index, const QColor &value);

#define JY_COLOR_PROPERTY(name)                                                   \
    QColor name() const { return GetIndexedColor(i##name); }                     \
    void set##name(const QColor &value) { SetIndexedColor(i##name, value); }
    JY_COLOR_PROPERTY(Fill_Off)
    JY_COLOR_PROPERTY(Fill_Dim1)
    JY_COLOR_PROPERTY(Fill_Dim2)
    JY_COLOR_PROPERTY(Fill_Lit)
    JY_COLOR_PROPERTY(Ring_Off)
    JY_COLOR_PROPERTY(Ring_Dim1)
    JY_COLOR_PROPERTY(Ring_Dim2)
    JY_COLOR_PROPERTY(Ring_Lit)
    JY_COLOR_PROPERTY(Text_Off)
    JY_COLOR_PROPERTY(Text_Dim1)
    JY_COLOR_PROPERTY(Text_Dim2)
    JY_COLOR_PROPERTY(Text_Lit)
    JY_COLOR_PROPERTY(Fill_Disabled)
    JY_COLOR_PROPERTY(Ring_Disabled)
#undef JY_COLOR_PROPERTY

    std::function<void(TJyColors *sender)> OnChange;

private:
    std::array<QColor, Count> FColors;
};

enum TJyeCornerStyle : std::uint8_t { jycSquare = 0, jycRound = 1 };

class TJyeButton : public QWidget
{
    Q_OBJECT
public:
    explicit TJyeButton(QWidget *parent = nullptr);
    ~TJyeButton() override;

    int Tag = 0;

    TJyeCornerStyle CornerStyle() const { return FCornerStyle; }
    void setCornerStyle(TJyeCornerStyle value);
    std::uint16_t CornerRadius() const { return FCornerDiameter / 2; }
    void setCornerRadius(std::uint16_t value);
    bool Lit() const { return FLit; }
    void setLit(bool value);
    int LitState() const { return FLitState; }
    void setLitState(int value);        // values outside 0..3 are ignored
    TJyColors &Colors() { return FColors; }
    const TJyColors &Colors() const { return FColors; }
    void setColors(const TJyColors &value);
    int RingWidth() const { return FRingWidth; }
    void setRingWidth(int value);       // values outside 0..3 are ignored
    bool Clear() const { return FClear; }
    void setClear(bool value);
    QString Caption() const { return FCaption; }
    void setCaption(const QString &value);
    bool Timedout() const { return FPressed; }
    void setTimedout(bool value);       // ends a held press as a right click
    // Ends a press whose release will not come here, firing no click: a modal window
    // opened from OnMouseDown takes the mouse, and its release with it. Called from
    // OnMouseDown, the press does not begin.
    void droppress();
    bool TabStop() const { return FTabStop; }
    void setTabStop(bool value);
    // The caption's colour; an enabled paint sets it to the light state's text colour.
    QColor FontColor() const { return FFontColor; }
    void setFontColor(const QColor &value);
    // The font the caption is drawn in: the button's font, narrowed where the caption
    // would not fit inside the ring.
    QFont CaptionFont() const;

    std::function<void(TJyeButton *sender)> OnClick;
    std::function<void(TJyeButton *sender)> OnRightClick;
    std::function<void(TJyeButton *sender, bool depressed)> OnUpdTimer;
    std::function<void(TJyeButton *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos)>
        OnMouseDown;
    std::function<void(TJyeButton *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos)>
        OnMouseUp;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void ColorsChanged();
    void press(QMouseEvent *event);

    TJyeCornerStyle FCornerStyle = jycRound;
    std::uint16_t FCornerDiameter = 4;
    bool FLit = false;
    int FLitState = 0;
    TJyColors FColors;
    int FRingWidth = 1;
    bool FClear = false;
    QString FCaption;
    bool FTabStop = true;
    QColor FFontColor = Qt::black;
    Qt::MouseButtons FPressButtons;
    Qt::KeyboardModifiers FPressShift;
    bool FPressed = false;
    bool FInMouseDown = false;
    bool FPressDropped = false;
    // The last fitted caption font and what it was fitted for.
    mutable QFont FFitFont, FFitBase;
    mutable QString FFitCaption;
    mutable int FFitWidth = -1;
};
