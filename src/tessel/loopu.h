#pragma once
// The loop dialog: one loop's In and Out timecodes, machine, end action and end
// destination. The caller loads the loop's ten bytes, shows the dialog and takes
// the ten bytes back; there is no Cancel, so closing the window keeps the fields.
//
// Bytes 8 and 9 of a loop as this dialog writes them: byte 8 the machine (0 "A",
// 1 "B", 2 "A & B"), byte 9 the end action in the low nibble (0 "Pause" to
// 3 "Locate and Play") and the destination loop minus 1 in the high nibble. The
// GPO editor keeps a clip number in the same two bytes, so a list that cannot show
// what was loaded stays without a selection and gives back the byte or nibble it
// was loaded from.

#include "timecode.h"

#include "SetgainU.h"

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class TTcEdit;

using TLoopBytes = std::array<std::uint8_t, 10>;

class Tloopf : public QDialog, public TShowHook<Tloopf> {
    Q_OBJECT
public:
    explicit Tloopf(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label3 = nullptr;
    TTcEdit *LoopStart = nullptr;
    TTcEdit *LoopEnd = nullptr;
    QComboBox *Machine = nullptr;
    QComboBox *EndAction = nullptr;
    QComboBox *EndDest = nullptr;
    QPushButton *BitBtn1 = nullptr; // OK

    // Fills the fields from a loop's bytes; a value outside a list selects nothing.
    void setloop(const TLoopBytes &loop);
    // The loop's bytes as the fields give them. A list with no selection keeps
    // the byte (Machine) or nibble (EndAction, EndDest) that setloop was given.
    TLoopBytes loop() const;

    int ShowModal();

    void FormCreate();

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override; // close box and Escape: result 2, the fields stay

private:
    TLoopBytes loaded{};
};
