// The main window's keys as a test panel and as the editor of the definition: a plain
// left press sends the key's code to the keyboard, Shift and a left press opens the
// editor of what the key's function keeps in the image.

#include "za422ridu.h"

#include "JyDialog.h"
#include "JyeButton.h"
#include "SelfunctionU.h"
#include "SetgainU.h"
#include "downloadu.h"
#include "loopu.h"
#include "selformatU.h"
#include "tcenteru.h"
#include "timecode.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace {

constexpr int firstcuecode = 160;    // "Loc-1" .. "Loc-8"
constexpr int firstloopcode = 168;   // "Loop-1" .. "Loop-8"
constexpr int firstmacrocode = 248;  // "Macro A" .. "Macro H"
constexpr int keyset = 8;            // keys of each of these kinds
constexpr int macrolist = 129;       // the picker's macro table

constexpr int dimcode = 2;
constexpr int shiftcode = 15;
constexpr int lastformatcode = 57;   // User-A .. User-J open the chooser
constexpr int firstcalcode = 65;     // Cal-A .. Cal-D
constexpr int lastcalcode = 68;

bool within(int c, int first, int count) { return c >= first && c < first + count; }

// Shows an editor from a key's press. The modal window takes the mouse, and with it
// the release of the press, so the key ends its press now instead of staying drawn
// pressed until some later release reaches it.
template <class D>
int editfrom(TJyeButton *key, D &dialog)
{
    key->droppress();
    return dialog.ShowModal();
}

} // namespace

void Tza422ridf::connectkeyediting()
{
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const bool top = k < 10;
        keys[k]->OnMouseDown = [this, top](TJyeButton *b, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                           QPoint pos) {
            if (top)
                key2MouseDown(b, button, shift, pos);
            else
                key11MouseDown(b, button, shift, pos);
        };
    }
    for (QAction *a : Macro)
        connect(a, &QAction::triggered, this, [this, a] { MacroAClick(a); });
}

void Tza422ridf::key2MouseDown(TJyeButton *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint)
{
    keydown(Sender, Button, Shift, true);
}

void Tza422ridf::key11MouseDown(TJyeButton *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint)
{
    keydown(Sender, Button, Shift, false);
}

void Tza422ridf::keydown(TJyeButton *key, Qt::MouseButton button, Qt::KeyboardModifiers shift, bool toprow)
{
    // Only the left button tests or edits; Ctrl and Alt do not matter.
    if (button != Qt::LeftButton)
        return;
    shiftheld = shift.testFlag(Qt::ShiftModifier);
    st.toprow = toprow;
    newkeyClick(key);
}

void Tza422ridf::newkeyClick(TJyeButton *key)
{
    if (!key)
        return;
    if (!shiftheld) {
        if (Downloadf)
            Downloadf->sendkey(std::uint8_t(key->Tag));
        return;
    }
    switch (st.kbdsettings.kbdtype()) {
    case 0: RemoteClick(key); break;
    case 1: MonitorClick(key); break;
    default: break;
    }
}

void Tza422ridf::RemoteClick(TJyeButton *key)
{
    if (!key)
        return;
    const int c = key->Tag;
    TMachineKbd &m = st.machinekbd;
    if (within(c, firstcuecode, keyset)) {
        if (!tcenterF)
            return;
        // Bytes 0-3 of the cue only: the clip number after them stays.
        const std::size_t at = TMachineKbd::cueOffset(c - firstcuecode + 1);
        tcenterF->tcdata->setTimecode(m.timecode(at));
        editfrom(key, *tcenterF);
        m.setTimecode(at, tcenterF->tcdata->timecode());
    } else if (within(c, firstloopcode, keyset)) {
        if (!loopf)
            return;
        const auto at = std::ptrdiff_t(TMachineKbd::loopOffset(c - firstloopcode + 1));
        TLoopBytes loop{};
        std::copy_n(m.bytes.begin() + at, loop.size(), loop.begin());
        loopf->setloop(loop);
        editfrom(key, *loopf);
        loop = loopf->loop();
        std::copy(loop.begin(), loop.end(), m.bytes.begin() + at);
    } else if (within(c, firstmacrocode, keyset)) {
        if (!SelFunctionF)
            return;
        const int slot = c - firstmacrocode;
        SelFunctionF->listkind = macrolist;
        SelFunctionF->Tag = m.macro(slot);
        editfrom(key, *SelFunctionF);   // Cancel leaves the number given in
        m.setMacro(slot, std::uint8_t(SelFunctionF->Tag));
        updmacrolable();
    } else {
        return;
    }
    st.kbdchanged = true;
}

void Tza422ridf::MonitorClick(TJyeButton *key)
{
    if (!key)
        return;
    const int c = key->Tag;
    TMonitorKbd &m = st.monitorkbd;
    auto level = [&](const QString &title, int zero, int max) {
        SetgainF->Title->setText(title);
        SetgainF->gainzero = zero;
        SetgainF->gainmax = max;
        editfrom(key, *SetgainF);
    };
    if (c == dimcode) {
        // The image has no place for the cut: it opens at the level it held last.
        if (!SetgainF)
            return;
        level(QStringLiteral("Set DIM cut"), 0, 80);
    } else if (c == shiftcode) {
        // The redraw reloads the keys from the image: what was assigned to them since
        // the last load goes into it first.
        updkbddta();
        shiftf->setHidden(!shiftf->isHidden());
        setkbdval();
    } else if (c >= TMonitorKbd::firstusercode && c <= lastformatcode) {
        // User-I and User-J have no slot on the Shift layer: they open nothing.
        if (!SelFormatF || !TMonitorKbd::userslot(c, !shiftf->isHidden()))
            return;
        SelFormatF->BitBtn2->hide();
        selectformat(key);
    } else if (c >= firstcalcode && c <= lastcalcode) {
        if (!SetgainF)
            return;
        level(QStringLiteral("Set Calibrate ") + QChar(c) + QStringLiteral(" level"), 0, 240);
    } else if (within(c, TMonitorKbd::firstoutputcode, int(TMonitorKbd::outtrimcount))) {
        if (!SetgainF)
            return;
        SetgainF->Tag = m.outtrim(c);
        level(QStringLiteral("Set Output Trim"), TMonitorKbd::outtrimZero, 2 * TMonitorKbd::outtrimZero);
        m.setOuttrim(c, std::uint8_t(SetgainF->Tag));
    } else {
        return;
    }
    st.kbdchanged = true;
}

void Tza422ridf::selectformat(TJyeButton *key)
{
    if (!key || !SelFormatF)
        return;
    const bool shiftlayer = !shiftf->isHidden();
    const std::optional<int> slot = TMonitorKbd::userslot(key->Tag, shiftlayer);
    if (!slot)
        return;
    TMonitorKbd &m = st.monitorkbd;
    SelFormatF->Monformat->Tag = m.formatassign(*slot);
    editfrom(key, *SelFormatF);
    // Closed with no line chosen, the slot keeps its format.
    if (const std::optional<int> f = SelFormatF->chosenformat())
        m.setFormatassign(*slot, std::uint8_t(*f));
    key->setCaption(m.usercaption(key->Tag, shiftlayer));
    // Every other key that shows the slot on this layer names the new format too.
    for (TJyeButton *other : keys)
        if (other != key && TMonitorKbd::userslot(other->Tag, shiftlayer) == slot)
            other->setCaption(m.usercaption(other->Tag, shiftlayer));
}

void Tza422ridf::MacroAClick(QAction *Sender)
{
    if (!Sender)
        return;
    const int t = Sender->data().toInt();
    if (t < 1 || t > int(TMachineKbd::macrocount))
        return;
    TMachineKbd &m = st.machinekbd;
    QString value;
    DlgStringEntry(this, 0, QStringLiteral("Enter Macro Number "), QStringLiteral("Macro key ") + QChar(64 + t),
                   QString::number(m.macro(t - 1)), value);
    // The low byte of the number (300 gives 44, -1 gives 255); no number gives 0.
    m.setMacro(t - 1, std::uint8_t(textinteger(value).value_or(0)));
    updmacrolable();
}
