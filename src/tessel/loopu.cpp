/*
 * Builds the loop dialog and converts between its fields and a loop's ten bytes. setloop keeps the
 * bytes it was given in loaded and spreads them over the two timecode editors and the three lists.
 * loop starts from loaded and overwrites only what the fields can express. The constructor ends by
 * calling FormCreate, which selects the first item of every list and seeds loaded from the fields.
 * OK ends the dialog with 1 and reject with 2, so the caller can tell the two apart.
 */
#include "loopu.h"

#include "formfonts.h"
#include "SetgainU.h"
#include "tcenteru.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {

QComboBox *list(QWidget *parent, const char *name, const QStringList &items)
{
    // The lists offer their items only: nothing typed can stand for a value.
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->addItems(items);
    return c;
}

// Any index the list cannot show clears the selection rather than keeping the previous one, so
// loop later falls back to the loaded byte or nibble; a machine byte of 5, for example, leaves
// Machine empty.
void select(QComboBox *c, int index)
{
    c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
}

} // namespace

Tloopf::Tloopf(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("loopf"));
    setWindowTitle(QStringLiteral("Enter `Loop Details"));
    // The 16-pixel face from the first showing on: creating the window loads no face.
    jy::OnFirstShow(this, [this] {
        QFont f = font();
        f.setPixelSize(16);
        setFont(f);
    });

    Label1 = new QLabel(QStringLiteral("Loop Start"), this);
    Label2 = new QLabel(QStringLiteral("Loop End"), this);
    Label4 = new QLabel(QStringLiteral("Loop Machine"), this);
    Label3 = new QLabel(QStringLiteral("At loop Out"), this);
    LoopStart = new TTcEdit(this);
    LoopStart->setObjectName(QStringLiteral("LoopStart"));
    LoopEnd = new TTcEdit(this);
    LoopEnd->setObjectName(QStringLiteral("LoopEnd"));
    Machine = list(this, "Machine", {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A & B")});
    EndAction = list(this, "EndAction",
                     {QStringLiteral("Pause"), QStringLiteral("Stop"), QStringLiteral("Locate"),
                      QStringLiteral("Locate and Play")});
    QStringList loops;
    for (int i = 1; i <= 16; ++i)
        loops << QStringLiteral("Loop %1").arg(i);
    EndDest = list(this, "EndDest", loops);

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    jy::IconAtFirstShow(BitBtn1, QStyle::SP_DialogOkButton);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    // The dialog takes the layout's size and cannot be resized.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(LoopStart, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(LoopEnd, 1, 1);
    grid->addWidget(Label4, 2, 0);
    grid->addWidget(Machine, 2, 1);
    grid->addWidget(Label3, 3, 0);
    grid->addWidget(EndAction, 3, 1);
    // The destination list has no label of its own and sits in column 1 under the end action.
    grid->addWidget(EndDest, 4, 1);
    grid->addWidget(BitBtn1, 5, 0, 1, 2, Qt::AlignHCenter);

    setTabOrder(LoopStart, LoopEnd);
    setTabOrder(LoopEnd, Machine);
    setTabOrder(Machine, EndAction);
    setTabOrder(EndAction, EndDest);
    setTabOrder(EndDest, BitBtn1);

    FormCreate();
}

void Tloopf::FormCreate()
{
    EndAction->setCurrentIndex(0);
    EndDest->setCurrentIndex(0);
    Machine->setCurrentIndex(0);
    // Seeding loaded from the default fields makes it agree with them until setloop is first
    // called.
    loaded = loop();
}

void Tloopf::setloop(const TLoopBytes &lp)
{
    loaded = lp;
    LoopStart->setTimecode({lp[0], lp[1], lp[2], lp[3]});
    LoopEnd->setTimecode({lp[4], lp[5], lp[6], lp[7]});
    select(Machine, lp[8]);
    // Byte 9 is split in two: 0x32 selects action 2 "Locate" and destination index 3, shown as
    // "Loop 4".
    select(EndAction, lp[9] & 0x0F);
    select(EndDest, lp[9] >> 4);
}

TLoopBytes Tloopf::loop() const
{
    TLoopBytes lp = loaded;
    const TTimecode in = LoopStart->timecode();
    const TTimecode out = LoopEnd->timecode();
    std::copy(in.begin(), in.end(), lp.begin());
    std::copy(out.begin(), out.end(), lp.begin() + 4);
    // With no machine selected, lp[8] keeps the byte from loaded.
    if (Machine->currentIndex() >= 0)
        lp[8] = std::uint8_t(Machine->currentIndex());
    const int action = EndAction->currentIndex() >= 0 ? EndAction->currentIndex() : loaded[9] & 0x0F;
    const int dest = EndDest->currentIndex() >= 0 ? EndDest->currentIndex() : loaded[9] >> 4;
    // Action goes in the low nibble and destination in the high one; action 3 with "Loop 6" (index
    // 5) gives 3 + 80 = 83. Both parts stay below 16, so the sum fits a byte.
    lp[9] = std::uint8_t(action + 16 * dest);
    return lp;
}

int Tloopf::ShowModal()
{
    return showmodal(*this);
}

void Tloopf::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focus moves after the base show, so every showing starts in Loop Start.
    LoopStart->setFocus();
}

void Tloopf::reject() { done(2); }
