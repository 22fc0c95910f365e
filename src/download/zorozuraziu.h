#pragma once
// The downloader's main window: the four steps (port, product, firmware file,
// send), the status lines, the trace and the menus. The byte logic lives in the
// model; this window shows what the model says and hosts its timer and port.

#include <QMainWindow>
#include <QStringList>
#include <QUrl>

#include <functional>

#include "downloadmodel.h"
#include "downloadstate.h"
#include "downloadview.h"
#include "pagetransfer.h"
#include "serialport.h"

class QAction;
class QComboBox;
class QDialog;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TComNumberF;

class TZoRozuraziF : public QMainWindow, public TDownloadView {
    Q_OBJECT
public:
    // args: the command line without the program name. FormCreate runs here.
    TZoRozuraziF(TDownloadState &state, TComNumberF &chooser, const QStringList &args = {},
                 QWidget *parent = nullptr);
    ~TZoRozuraziF() override;

    QLabel *Panel1, *Panel2, *Panel3, *Panel4;
    QPushButton *Selcom;
    QComboBox *product;
    QPushButton *SelProg;
    QFrame *Panel5;
    QLabel *Label3, *Label4;
    QPushButton *downloadk;
    QProgressBar *bar;
    QLabel *uMessage, *Label1, *Label2;
    QPlainTextEdit *Memo1;
    QAction *Check1, *English1, *French1, *All1, *About1, *Upload1, *Verify1, *Stop1, *stestfile1, *Exit1;
    QMenu *help1, *Manuals1, *Tools1;

    jy::TSerialPort serial;
    TDownloadModel model;
    TPageTransfer transfer;

    void FormCreate(const QStringList &args);
    void SelcomClick();
    void productChange();
    void SelProgMouseDown(Qt::MouseButton button);
    void downloadkClick() { transfer.downloadkClick(); }
    void UploadClick() { transfer.UploadClick(); }
    void VerifyClick() { transfer.VerifyClick(); }
    void stopkClick() { transfer.stopkClick(); }
    void stestfile1Click() { model.stestfile1Click(); }
    void Check1Click();
    void English1Click() { openfile(QStringLiteral("download.pdf")); }
    void French1Click() { openfile(QStringLiteral("download_fr.pdf")); }
    void All1Click();
    void openfile(const QString &name);
    void About1Click();
    void Exit1Click();
    void FormClose();

    // TDownloadView
    void setMessageText(const QString &text) override;
    void setMessageColor(TColor c) override;
    void setLabel1(const QString &text) override;
    void setLabel1Color(TColor c) override;
    void setLabel2(const QString &text) override;
    void setLabel3(const QString &text) override;
    void setLabel4(const QString &text) override;
    void setBarRange(int min, int max) override;
    void setBarPosition(int p) override;
    void setPanel4Color(TColor c) override;
    void setSendEnabled(bool e) override;
    void clearTrace() override;
    void traceLine(const QString &line) override;
    void showMessage(const QString &text, const QString &detail) override;
    QString openFileDialog(const TFileDialogRequest &r) override;
    QString saveFileDialog(const TFileDialogRequest &r) override;

    static QColor colorOf(TColor c) { return QColor::fromRgb(c); }
    // A message box's detail text laid out so that no line is wider than this window.
    QString boxdetail(const QString &detail) const;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool openport(int number);
    void portlost();

    TDownloadState &st;
    TComNumberF &chooser;
    int lastRow = -1;
    QString lastText;
};
