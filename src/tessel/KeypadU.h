#pragma once
// "Keypad": an on-screen keypad for one timecode "00:00:00:00". Shown modally
// it closes with 1 (OK, the timecode kept in lasttc) or 3 (Abort); shown
// without modality with a pending mcncmd, OK hands the command and the
// timecode to the machine-control library and hides the window.

#include <QDialog>
#include <QString>
#include <cstdint>

class QLineEdit;
class QPushButton;

class TKeypadF : public QDialog {
    Q_OBJECT
public:
    explicit TKeypadF(QWidget *parent = nullptr);

    int Tag = 0;

    QPushButton *kleft = nullptr;
    QLineEdit *Entry = nullptr;
    QPushButton *Kright = nullptr;
    QPushButton *tcdec = nullptr;
    QPushButton *KReset = nullptr;
    QPushButton *knegate = nullptr;
    QPushButton *tcinc = nullptr;
    QPushButton *k0 = nullptr, *k1 = nullptr, *k2 = nullptr, *k3 = nullptr, *k4 = nullptr;
    QPushButton *k5 = nullptr, *k6 = nullptr, *k7 = nullptr, *k8 = nullptr, *k9 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *kok = nullptr;

    int curpos = 0;                           // -1 after an accepted OK
    QString lasttc = "00:00:00:00";           // the last accepted timecode
    std::uint8_t standard = 0;                // frame-rate code for the arithmetic
    std::uint8_t mcncmd = 0;                  // pending machine command, 0 = none
    std::uint8_t mcnparam = 0;                // its first argument: the machine's port

    void FormCreate();
    void FormShow();
    void KResetClick();
    void kleftClick();
    void KrightClick();
    void k0Click(QPushButton *Sender);
    void EntryExit();
    // Key 0 afterwards: the key was handled here.
    void EntryKeyPress(char &Key);
    void kokClick();
    void BitBtn1Click();
    void tcdecClick();
    void tcincClick();
    void knegateClick();

    // The entry's text position by position, blanks included.
    QString entrytext() const;

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setcursor(int pos);
};
