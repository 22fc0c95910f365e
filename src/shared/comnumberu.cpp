/*
 * A port picker: the caller sets Tag, and ShowModal, or a test hook, leads to FormShow, which
 * places the window at the mouse pointer and refills the editable combo with the system's port
 * names while showing "Com<Tag>". Every later edit of the combo text reparses Tag, so Tag follows
 * whatever the user types or picks. OK ends with 1, and Escape or the close box ends with 2; the
 * caller reads Tag back either way.
 */
#include "comnumberu.h"

#include "formfonts.h"
#include "serialport.h"

#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>

void GetAvailableComPorts(QStringList &List)
{
    // Replaces the whole list, so an empty answer leaves the caller with an empty list.
    List = jy::AvailableComPorts();
}

TComNumberF::TComNumberF(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ComNumberF"));
    setWindowTitle(QStringLiteral("Select Com Port"));
    setFixedSize(203, 115);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);

    Label1 = new QLabel(QStringLiteral("Select Port"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont lf(QStringLiteral("Tahoma"));
    lf.setPixelSize(16);
    lf.setBold(true);
    Label1->setFont(lf);
    Label1->move(24, 4);
    // Sized to its text at the first showing: measuring loads the face.
    jy::OnFirstShow(Label1, [l = Label1] { l->adjustSize(); });

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setGeometry(24, 24, 145, 21);
    ComboBox1->setEditText(QStringLiteral("Com1"));
    // Typed or picked text both land here; FormShow blocks this signal while it refills, so the
    // caller's Tag survives the refill.
    connect(ComboBox1, &QComboBox::editTextChanged, this, [this] { ComboBox1Change(); });

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(48, 48, 81, 25);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });

    setTabOrder(BitBtn1, ComboBox1);
}

QString TComNumberF::text() const { return ComboBox1->currentText(); }

std::function<void(TComNumberF &)> &TComNumberF::ShowHook()
{
    static std::function<void(TComNumberF &)> hook;
    return hook;
}

int TComNumberF::ShowModal()
{
    // The dialog is not shown on this path, so FormShow is run by hand; the value returned is
    // whatever result the hook's actions left, such as 1 after it clicks OK.
    if (auto &hook = ShowHook()) {
        FormShow();
        hook(*this);
        return result();
    }
    return exec();
}

void TComNumberF::showEvent(QShowEvent *event)
{
    // The icon theme is looked up at the first showing, not at the program's start.
    if (BitBtn1->icon().isNull())
        BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    QDialog::showEvent(event);
    FormShow();
}

void TComNumberF::reject() { done(2); }

void TComNumberF::FormShow()
{
    QPoint p = QCursor::pos();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->virtualGeometry();
        // The desktop is taken to start at 0, 0.
        const int dw = desk.x() + desk.width(), dh = desk.y() + desk.height();
        // Example: a pointer at x 1850 on a desktop 1920 wide, with a dialog 203 wide, gives 1850
        // + 203 > 1920, so x becomes 1717.
        if (p.y() + height() > dh)
            p.setY(dh - height());
        if (p.x() + width() > dw)
            p.setX(dw - width());
    }
    move(p);

    // clear() and addItems() could otherwise rewrite the edit text and overwrite Tag before it is
    // shown; Tag 3 shows "Com3".
    const QSignalBlocker block(ComboBox1);
    const QString shown = QStringLiteral("Com%1").arg(Tag);
    QStringList ports;
    GetAvailableComPorts(ports);
    ComboBox1->clear();
    ComboBox1->addItems(ports);
    // With no current item, the edit text stays the caller's port even when the list lacks it.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(shown);
    ComboBox1->setFocus();
}

void TComNumberF::ComboBox1Change()
{
    // Characters 4 to 6: COM12 -> 12, COM1000 -> 100, Com -> 0.
    bool ok = false;
    const int n = ComboBox1->currentText().mid(3, 3).toInt(&ok);
    Tag = ok ? n : 0;
}
