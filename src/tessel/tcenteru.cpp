/*
 * Provides the timecode field and the locate dialog that holds it. TTcEdit masks its text to eight
 * digit places with fixed colons, and it remembers both the text it last showed and the four bytes
 * it was loaded with. timecode() passes both, together with the present text, to timecodeedited,
 * so fields left untouched return their original bytes. TtcenterF lays out a label, the field and
 * an OK button; OK ends with 1, and each showing puts the focus in the field.
 */
#include "tcenteru.h"

#include "formfonts.h"
#include "SetgainU.h"

#include <QFocusEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString tcmask = QStringLiteral("99:99:99:99;_");

// Places 2, 5 and 8 hold the colons: 4 % 3 == 1 is a digit place, 5 % 3 == 2 is not.
bool isdigitplace(int i) { return i % 3 != 2; }

} // namespace

TTcEdit::TTcEdit(QWidget *parent) : QLineEdit(parent)
{
    // Each '9' place takes a digit only, and '_' marks an empty place in the shown text.
    setInputMask(tcmask);
    setMaxLength(timecodelength);
    // Starting values for a field never loaded: the empty mask reads as blanks, and blanks convert
    // to 0, so loaded starts as four zero bytes.
    shown = tctext();
    loaded = timecodebytes(shown);
}

QString TTcEdit::tctext() const
{
    // displayText keeps the blank character at empty places, so every digit stays at its own
    // place.
    QString s = displayText().left(timecodelength);
    for (int i = 0; i < s.size(); ++i) {
        if (isdigitplace(i) && s[i] == QLatin1Char('_'))
            s[i] = QLatin1Char(' ');
    }
    return s;
}

void TTcEdit::settctext(const QString &text)
{
    // Starts from an all-blank template with the colons in place, so a short or odd text still
    // yields all 11 characters.
    QString s = QStringLiteral("  :  :  :  ");
    for (int i = 0; i < std::min<int>(int(text.size()), timecodelength); ++i) {
        if (isdigitplace(i) && text[i].unicode() >= '0' && text[i].unicode() <= '9')
            s[i] = text[i];
    }
    setText(s);
    // Taken from the field after setText, as it actually displays, so a later comparison in
    // timecodeedited matches an unedited field.
    shown = tctext();
    loaded = timecodebytes(shown);
}

void TTcEdit::setTimecode(const TTimecode &tc)
{
    settctext(timecodetext(tc));
    // Replaces the bytes converted from the text with the real ones. Byte 0x1A shows as "1:",
    // settctext drops the ':', and the text "1 " would convert to 0x10; keeping tc returns 0x1A
    // while the field is not edited.
    loaded = tc;
}

TTimecode TTcEdit::timecode() const
{
    return timecodeedited(loaded, shown, tctext());
}

void TTcEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Typing starts at the first digit, overwriting; a click places the cursor itself.
    if (event->reason() != Qt::MouseFocusReason)
        setCursorPosition(0);
}

TtcenterF::TtcenterF(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("tcenterF"));
    setWindowTitle(QStringLiteral("tcenterF"));

    Label1 = new QLabel(QStringLiteral("Enter Locate Point"), this);
    Label1->setObjectName(QStringLiteral("Label1"));

    tcdata = new TTcEdit(this);
    tcdata->setObjectName(QStringLiteral("tcdata"));
    // Its 16-pixel face from the first showing on: creating the window loads no face.
    jy::OnFirstShow(this, [this] {
        QFont f = tcdata->font();
        f.setPixelSize(16);
        tcdata->setFont(f);
    });

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    jy::IconAtFirstShow(BitBtn1, QStyle::SP_DialogOkButton);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(10, 10, 10, 10);
    box->setSizeConstraint(QLayout::SetFixedSize);
    box->addWidget(Label1);
    box->addWidget(tcdata);
    box->addWidget(BitBtn1, 0, Qt::AlignHCenter);
}

int TtcenterF::ShowModal()
{
    return showmodal(*this);
}

void TtcenterF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // setFocus gives a reason other than a mouse click, so focusInEvent also puts the cursor on
    // the first digit.
    tcdata->setFocus();
}

void TtcenterF::reject() { done(2); }
