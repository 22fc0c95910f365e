#pragma once
// The splash and About window: program name and version, optional credits, Continue or Quit.

#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QStackedWidget;
class QTextEdit;
class QTimer;
class TJyeButton;

// What the executable's version block says; an absent entry is nullopt.
struct TJyVersionBlock {
    bool present = false;          // the executable has a block at all
    bool hasTranslation = false;   // it names a string table
    std::optional<QString> productName;
    std::optional<QString> fileVersion;
};

// The block of the running program: each program sets its own name and version (from its
// build) at start; before that there is no block.
TJyVersionBlock JyCompiledVersionBlock();
void JySetCompiledVersion(const QString &productName, const QString &fileVersion);

// Seams; unset members use the running program.
struct TJyAppHooks {
    std::function<TJyVersionBlock()> versionBlock;   // unset: JyCompiledVersionBlock()
    std::function<QString()> exePath;                // unset: the running executable's full name
    std::function<bool(const QUrl &)> openUrl;       // unset: the desktop's handler of the address
};
TJyAppHooks &JyAppHooks();

// The web address of the About window and the text shown for it. Built in, overridden by the
// environment variables JY_WEB_ADDRESS and JY_WEB_TEXT, and writable by the program.
struct TJyWebLink {
    QString address;
    QString text;
};
TJyWebLink &JyWebLink();

// Filled by ReadVersionInfo and kept between showings.
struct TJyAppRecord {
    QString productname;   // "No Name!" when the block has none
    QString versiontext;   // "v" + file version, or "No Version!"
    QString progdir;       // folder of the executable, with the trailing separator
    QString progname;      // file name of the executable without its extension
};
TJyAppRecord &JyAppRecord();
void ReadVersionInfo();
QString JyCreditsFileName();   // progdir + progname + ".crd"

// The window both forms share; AutoContinue chooses between start-up splash and About window.
class TJyAppBase : public QDialog
{
    Q_OBJECT
public:
    explicit TJyAppBase(QWidget *parent = nullptr);

    bool AutoContinue = false;

    void FormCreate();
    void StatusShow();
    void B_ContinueClick();
    void JyeButton5Click();
    void B_CreditsClick();
    void B_CancelClick();

    QFrame *Bevel1, *Panel1;
    QLabel *Image2, *AppName, *AppVersion, *Label3, *Image1;
    QStackedWidget *PageControl1;
    QWidget *Status, *CreditTab;
    QFrame *Bevel5, *Bevel3;
    TJyeButton *JyeButton5, *B_Continue, *B_Credits, *JyeButton4;
    QTextEdit *Credits;
    QTimer *ContinueTimer;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

public slots:
    void reject() override;   // a close by the system counts as Quit
};

class TJyApp : public TJyAppBase
{
    Q_OBJECT
public:
    explicit TJyApp(QWidget *parent = nullptr);
    void Label3Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Help > About: waits for the user; the result is not used.
void ShowAbout();
