/*
 * Runs the "Connect" dialog, which joins a serial port, a frame link and a block transfer. Bytes
 * received on the port go to the link; the frames it accepts are handed to the transfer's parser.
 * The transfer sends through the link only while the port is marked ready. A 50 ms timer steps the
 * transfer and counts down the link's reply wait. After each of these events, refresh copies the
 * transfer's three status texts and colours onto the labels.
 */
#include "downloadu.h"

#include "comnumberu.h"
#include "formfonts.h"
#include "messages.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Auto-fill makes the label draw the palette's Window colour, which is how paint shows the link
// state.
QLabel *statuslabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setPixelSize(16);
    l->setFont(f);
    l->setAutoFillBackground(true);
    return l;
}

// Only visible on labels made by statuslabel, because only those fill their background.
void paint(QLabel *label, TLinkColor c)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, TDownloadf::colorOf(c));
    label->setPalette(pal);
}

// One font for the buttons of a column, in which the widest text keeps the style's
// margins inside its button's border.
void fitbuttons(std::initializer_list<QPushButton *> buttons)
{
    // The list must not be empty; the first button supplies the style, and the others must share
    // it. The margins come from a push button sized around zero content, so the room is the width
    // minus that frame. For example, a 97-pixel button with 20 pixels around leaves 77 for the
    // widest text.
    QPushButton *first = *buttons.begin();
    QStyleOptionButton opt;
    opt.initFrom(first);
    const int around = first->style()->sizeFromContents(QStyle::CT_PushButton, &opt, QSize(0, 0), first).width();
    QStringList texts;
    for (const QPushButton *b : buttons)
        texts << b->text();
    const QFont f = jy::FitFont(first->font(), texts, first->width() - around);
    for (QPushButton *b : buttons)
        b->setFont(f);
}

// The block list keeps the box's width: its face is fitted to the items of the keyboard
// type, from the window's font each time, as the items change with the type.
void fitblocklist(QComboBox *list)
{
    // Resetting to the default font makes each fit start from full size, not from a face shrunk
    // for an earlier item list.
    list->setFont(QFont());
    jy::FitComboBox(list);
}

} // namespace

// Serial is declared before link in the header, so it already exists when link binds to it.
TDownloadf::TDownloadf(TesselState &state, TComNumberF &comnumber, QWidget *parent)
    : QDialog(parent), Serial(new jy::TSerialPort(this)), link(*Serial, {}), transfer(state), st(state),
      chooser(comnumber)
{
    setObjectName(QStringLiteral("Downloadf"));
    setWindowTitle(QStringLiteral("Connect"));

    MainMenu1 = new QMenuBar(this);
    Port1 = MainMenu1->addAction(QStringLiteral("Port"));
    Port1->setObjectName(QStringLiteral("Port1"));
    Port1->setCheckable(true);
    Check1 = MainMenu1->addAction(QStringLiteral("Check"));
    Check1->setObjectName(QStringLiteral("Check1"));
    connect(Port1, &QAction::triggered, this, [this] { Port1Click(); });
    connect(Check1, &QAction::triggered, this, [this] { Check1Click(); });

    umessage = statuslabel(QStringLiteral("umessage"), QStringLiteral("umessage"), this);
    Label2 = statuslabel(QStringLiteral("Label2"), QString(), this);
    Label1 = statuslabel(QStringLiteral("Label1"), QString(), this);

    Keyboad = new QGroupBox(this);
    Keyboad->setObjectName(QStringLiteral("Keyboad"));
    Keyboad->setFixedSize(105, 145);
    ComboBox1 = new QComboBox(Keyboad);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(TBlockTransfer::blocknames(-1));
    // With no current item, the placeholder shows until the user picks a block.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setPlaceholderText(QStringLiteral("ComboBox1"));
    auto button = [this](const QString &name, const QString &text, int tag) {
        auto *b = new QPushButton(text, Keyboad);
        b->setObjectName(name);
        // The Tag values 0, 10 and 20 are what LoadkeyClick hands to the transfer to choose the
        // operation.
        b->setProperty("Tag", tag);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, b] { LoadkeyClick(b); });
        return b;
    };
    Setkey = button(QStringLiteral("Setkey"), QStringLiteral("Download (Set)"), 0);
    Loadkey = button(QStringLiteral("Loadkey"), QStringLiteral("Upload"), 10);
    verifykey = button(QStringLiteral("verifykey"), QStringLiteral("Verify"), 20);
    verifykey->setEnabled(false);
    auto *kl = new QVBoxLayout(Keyboad);
    kl->setContentsMargins(4, 4, 4, 4);
    kl->addWidget(ComboBox1);
    kl->addWidget(Setkey);
    kl->addWidget(Loadkey);
    kl->addWidget(verifykey);
    // The box keeps its size: "Download (Set)" is what the face must fit.
    jy::OnFirstShow(Keyboad, [this] { fitbuttons({Setkey, Loadkey, verifykey}); });

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFixedSize(249, 193);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The trace starts hidden; traceVisible reads this state, so trace lines are passed on only
    // while the memo is shown.
    Memo1->hide();

    // Sized to the contents, so the window widens when the trace is shown.
    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(5, 5, 5, 5);
    top->setMenuBar(MainMenu1);
    top->setSizeConstraint(QLayout::SetFixedSize);
    top->addWidget(umessage);
    auto *row = new QHBoxLayout;
    row->addWidget(Label2);
    row->addWidget(Label1);
    row->addStretch();
    top->addLayout(row);
    auto *body = new QHBoxLayout;
    body->addWidget(Keyboad, 0, Qt::AlignTop);
    body->addWidget(Memo1, 0, Qt::AlignTop);
    top->addLayout(body);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(50);
    Timer1->setTimerType(Qt::PreciseTimer); // the transfer is paced by this tick
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    // Keeps the transfer's item in step with the list between clicks.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int i) { transfer.itemindex = i; });

    TFrameLink::Params &p = link.params();
    p.replyTicks = 20;
    p.accepts = &TBlockTransfer::accepts;
    // An accepted frame is parsed from the link's receive buffer; any other frame only notifies
    // the transfer.
    p.onAccepted = [this] { transfer.parseinput(link.rxframe.data()); };
    p.onOther = [this] { transfer.otherframe(); };
    p.traceAccepted = true;
    p.traceOther = false;
    p.traceVisible = [this] { return !Memo1->isHidden(); };
    p.onTraceLine = [this](const QString &line) { Memo1->appendPlainText(line); };
    // A Raised result is not passed on; every other result tells the transfer whether the whole
    // frame went out.
    p.onWriteResult = [this](TFrameLink::WriteResult r) {
        if (r != TFrameLink::WriteResult::Raised)
            transfer.writeresult(r == TFrameLink::WriteResult::AllWritten);
    };

    // A false return tells the transfer that nothing was sent because no port is open.
    transfer.send = [this](std::initializer_list<std::uint8_t> frame) {
        if (!link.portready)
            return false;
        link.sendframe(frame);
        return true;
    };
    transfer.onKeyblockRead = [this] {
        if (OnKeyblockRead)
            OnKeyblockRead();
    };

    // Each batch of received bytes may change the transfer's state, so the labels are redrawn
    // straight after.
    Serial->OnRxChar = [this](int count) {
        link.SerialRxChar(count);
        refresh();
    };
    Serial->OnLost = [this](const QString &) { portlost(); };
    refresh();
}

TDownloadf::~TDownloadf()
{
    // Serial is a child object, so it outlives this destructor body; clearing the callbacks keeps
    // it from reaching this dialog while the dialog is being torn down.
    Serial->OnRxChar = nullptr;
    Serial->OnLost = nullptr;
}

QColor TDownloadf::colorOf(TLinkColor c)
{
    switch (c) {
    case TLinkColor::Green: return QColor(0x00, 0x80, 0x00);
    case TLinkColor::Lime: return QColor(0x00, 0xFF, 0x00);
    case TLinkColor::Red: return QColor(0xFF, 0x00, 0x00);
    case TLinkColor::BtnFace: break;
    }
    // BtnFace, and any value not listed, gets the default palette's button colour.
    return QPalette().color(QPalette::Button);
}

void TDownloadf::refresh()
{
    umessage->setText(transfer.umessage);
    Label2->setText(transfer.label2);
    Label1->setText(transfer.label1);
    paint(umessage, transfer.umessageColor);
    paint(Label2, transfer.label2Color);
    paint(Label1, transfer.label1Color);
}

void TDownloadf::portlost()
{
    // The device went away: nothing more can be sent until the port is reopened.
    link.portready = false;
    showport(QStringLiteral("Com?"));
    Port1->setChecked(false);
}

void TDownloadf::showport(const QString &name)
{
    Port1->setText(name);
    if (OnPortShown)
        OnPortShown(name);
}

void TDownloadf::sendkey(std::uint8_t code)
{
    transfer.sendkey(code);
    awaittest();
}

void TDownloadf::sendjog(int v)
{
    transfer.sendjog(v);
    awaittest();
}

void TDownloadf::awaittest()
{
    // The tick counts the test frame's wait down, so that a missed answer is reported
    // by itself and no later transfer inherits it.
    if (link.replywait != 0 && !Timer1->isActive())
        Timer1->start();
    refresh();
}

void TDownloadf::tryport()
{
    // The ready flag drops before the close, so no frame is sent to a closing port. The purges
    // drop bytes left over from the previous session. On success the caller has already shown the
    // port name.
    link.portready = false;
    Serial->Close();
    Serial->PurgeRead();
    Serial->PurgeWrite();
    if (Serial->Open(st.kbdsettings.comnumber())) {
        link.portready = true;
        return;
    }
    jy::ShowMessage(QStringLiteral("Com Port Invalid"), Serial->LastError());
    showport(QStringLiteral("Com?"));
}

void TDownloadf::Setupcom()
{
    // The chooser is preloaded with the stored number so it opens on the port in use.
    chooser.Tag = st.kbdsettings.comnumber();
    showport(QStringLiteral("Com:%1").arg(st.kbdsettings.comnumber()));
    tryport();
}

void TDownloadf::Port1Click()
{
    // Sending stops while the modal chooser is open. The chooser's Tag carries the number in and
    // out, and the choice is saved before the port is reopened. The check mark then shows whether
    // the port really opened.
    link.portready = false;
    chooser.Tag = st.kbdsettings.comnumber();
    chooser.ShowModal();
    st.kbdsettings.setComnumber(chooser.Tag);
    showport(chooser.text());
    st.kbdsettings.saveconfig();
    tryport();
    Port1->setChecked(Serial->IsOpen());
}

void TDownloadf::Check1Click() { Memo1->setVisible(Memo1->isHidden()); }

void TDownloadf::LoadkeyClick(QPushButton *Sender)
{
    // The trace is cleared for each new transfer. A null sender counts as tag 0. The timer runs
    // only when the transfer reports that it has started.
    Memo1->clear();
    transfer.itemindex = ComboBox1->currentIndex();
    if (transfer.LoadkeyClick(Sender ? Sender->property("Tag").toInt() : 0))
        Timer1->start();
    refresh();
}

void TDownloadf::Timer1Timer()
{
    // The link's reply wait is handed in so the transfer can count a missing answer against it.
    transfer.Timer1Timer(link.replywait);
    // Nothing left to step or to wait for: the timer rests until the next transfer.
    if (transfer.state == 0 && link.replywait == 0)
        Timer1->stop();
    refresh();
}

void TDownloadf::done(int r)
{
    // A frame already out keeps its reply time-out, so that no frame follows before its
    // answer could; the timer stops once it is over, and nothing is reported.
    transfer.stop();
    QDialog::done(r);
}

void TDownloadf::FormShow()
{
    const int index = ComboBox1->currentIndex();
    const int type = st.kbdsettings.kbdtype();
    // For other keyboard types the present item list is kept.
    if (type == 0 || type == 1) {
        ComboBox1->clear();
        ComboBox1->addItems(TBlockTransfer::blocknames(type));
    }
    // The old choice survives only if the new list still has that row; for example, index 5 in a
    // list of 4 items becomes -1.
    ComboBox1->setCurrentIndex(index < ComboBox1->count() ? index : -1);
    transfer.itemindex = ComboBox1->currentIndex();
    fitblocklist(ComboBox1);
}

void TDownloadf::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs after the base class's show handling, so the list is rebuilt and refitted on every
    // showing.
    FormShow();
}
