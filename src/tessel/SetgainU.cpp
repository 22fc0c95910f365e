/*
 * Runs a small modal dialog that steps an integer level and shows it as text relative to gainzero.
 * The constructor builds a title, a level label and three buttons. Increase and Decrease move Tag
 * by one within 0..gainmax and call FormShow, which redraws the label. FormShow also runs on every
 * showing, so the fields the caller sets before ShowModal appear at once. OK ends the dialog with
 * result 1.
 */
#include "SetgainU.h"

#include "formfonts.h"
#include "kbdimages.h"

#include <algorithm>

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

TSetgainF::TSetgainF(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SetgainF"));
    setWindowTitle(QStringLiteral("SetgainF"));

    Title = new QLabel(QStringLiteral("Set Calibrate A level"), this);
    Title->setObjectName(QStringLiteral("Title"));
    QFont tf = Title->font();
    tf.setPixelSize(13);
    tf.setBold(true);
    Title->setFont(tf);

    Level = new QLabel(QStringLiteral("100.0dB"), this);
    Level->setObjectName(QStringLiteral("Level"));
    // The label keeps this size whatever its text, so stepping never resizes the window; its font
    // is fitted to this width at the first showing.
    Level->setFixedSize(79, 23);
    Level->setAlignment(Qt::AlignCenter);
    Level->setAutoFillBackground(true);
    QPalette lp = Level->palette();
    lp.setColor(QPalette::Window, lp.color(QPalette::Active, QPalette::Highlight));
    lp.setColor(QPalette::WindowText, Qt::white);
    Level->setPalette(lp);
    QFont lf(QStringLiteral("Tahoma"));
    lf.setPixelSize(19);
    lf.setBold(true);
    Level->setFont(lf);

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Return reaches OK from anywhere in the dialog.
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });

    Increase = new QPushButton(QStringLiteral("Increase"), this);
    Increase->setObjectName(QStringLiteral("Increase"));
    Decrease = new QPushButton(QStringLiteral("Decrease"), this);
    Decrease->setObjectName(QStringLiteral("Decrease"));
    // Return always confirms; the step buttons answer to a click or Space only.
    Increase->setAutoDefault(false);
    Decrease->setAutoDefault(false);
    connect(Increase, &QPushButton::clicked, this, [this] { IncreaseClick(); });
    connect(Decrease, &QPushButton::clicked, this, [this] { DecreaseClick(); });

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    // The window takes the layout's size and cannot be resized by the user.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->addWidget(Title, 0, 0, 1, 3);
    grid->addWidget(Level, 1, 0);
    grid->addWidget(Increase, 1, 1);
    grid->addWidget(Decrease, 1, 2);
    grid->addWidget(BitBtn1, 2, 0, 1, 3, Qt::AlignHCenter);

    // OK comes first in the tab order, then the two step buttons.
    setTabOrder(BitBtn1, Increase);
    setTabOrder(Increase, Decrease);

    // Measured at the first showing, so creating the dialog stays cheap: the longest
    // level text fits the form's 79 pixels.
    jy::OnFirstShow(this, [this] {
        Level->setFont(jy::FitFont(Level->font(), {QStringLiteral("+120.0dB"), QStringLiteral("-120.0dB")},
                                   Level->width() - 8));
    });
    jy::IconAtFirstShow(BitBtn1, QStyle::SP_DialogOkButton);
}

int TSetgainF::ShowModal()
{
    return showmodal(*this, [this] { FormShow(); });
}

void TSetgainF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
    // Focus starts on OK, so Space or Return confirms at once instead of stepping the level.
    BitBtn1->setFocus();
}

void TSetgainF::reject() { done(2); }

void TSetgainF::FormShow()
{
    // A value from a file beyond the range opens at the zero.
    if (Tag > gainmax)
        Tag = gainzero;
    // The text is computed from Tag and the zero, so the same Tag reads differently under another
    // gainzero.
    Level->setText(leveltext(Tag, gainzero));
}

void TSetgainF::IncreaseClick()
{
    // With gainmax 6, a click at Tag 6 leaves it at 6; the label is redrawn anyway.
    Tag = std::min(Tag + 1, gainmax);
    FormShow();
}

void TSetgainF::DecreaseClick()
{
    // At Tag 0 a click leaves 0, so values below the zero stay reachable.
    Tag = std::max(Tag - 1, 0); // the floor is 0, not the zero
    FormShow();
}
