#pragma once
// The locate dialog: one locate-cue timecode. The caller loads the cue's four
// bytes into tcdata, shows the dialog and takes tcdata's bytes back; there is no
// Cancel, so closing the window keeps what was typed.

#include "timecode.h"

#include "SetgainU.h"

#include <QDialog>
#include <QLineEdit>
#include <functional>

class QLabel;
class QPushButton;

// Timecode field "hh:mm:ss:ff" with fixed colons: digits only at the eight digit
// places, an empty place shown as "_".
class TTcEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TTcEdit(QWidget *parent = nullptr);

    // The 11 characters as shown, an empty digit place as a blank. (The plain
    // text() drops empty places and so moves the later digits.)
    QString tctext() const;
    // Shows a text; a character other than a digit at a digit place shows as empty.
    void settctext(const QString &text);

    // Shows the four bytes. A field holding a nibble above 9 cannot be shown
    // and appears empty; it keeps its byte unless the user edits that field.
    void setTimecode(const TTimecode &tc);
    // The bytes of the present text: fields left as shown keep their loaded bytes.
    TTimecode timecode() const;

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    TTimecode loaded{};
    QString shown;
};

class TtcenterF : public QDialog, public TShowHook<TtcenterF> {
    Q_OBJECT
public:
    explicit TtcenterF(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    TTcEdit *tcdata = nullptr;
    QPushButton *BitBtn1 = nullptr; // OK

    int ShowModal();

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override; // close box and Escape: result 2, the text stays
};
