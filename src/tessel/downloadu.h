#pragma once
// The "Connect" window: the serial port of the keyboard, the frame link and
// the block transfer, with its status labels and the optional hex trace.

#include "blocktransfer.h"
#include "framelink.h"
#include "serialport.h"
#include "tesselstate.h"

#include <QDialog>
#include <functional>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TComNumberF;

class TDownloadf : public QDialog {
    Q_OBJECT
public:
    TDownloadf(TesselState &state, TComNumberF &comnumber, QWidget *parent = nullptr);
    ~TDownloadf() override;

    int Tag = 0;

    QMenuBar *MainMenu1 = nullptr;
    QAction *Port1 = nullptr;
    QAction *Check1 = nullptr;
    QLabel *umessage = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label1 = nullptr;
    QGroupBox *Keyboad = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QPushButton *Setkey = nullptr;
    QPushButton *Loadkey = nullptr;
    QPushButton *verifykey = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QTimer *Timer1 = nullptr;
    jy::TSerialPort *Serial = nullptr;

    TFrameLink link;
    TBlockTransfer transfer;

    // Told when a read of the key block has ended; the owner reloads its keys.
    std::function<void()> OnKeyblockRead;
    // Told the port's name whenever it changes: the one in use, "Com?" when none is open.
    std::function<void(const QString &name)> OnPortShown;

    void sendkey(std::uint8_t code);
    void sendjog(int v);
    void tryport();
    void Setupcom();
    void Port1Click();
    void Check1Click();
    void LoadkeyClick(QPushButton *Sender);
    void Timer1Timer();
    void FormShow();

    // Background colours of the status labels.
    static QColor colorOf(TLinkColor c);

    // Closing the window (close box, Escape) stops a running transfer: none goes on unseen.
    void done(int r) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void portlost();
    void showport(const QString &name);
    void awaittest();

    TesselState &st;
    TComNumberF &chooser;
};
