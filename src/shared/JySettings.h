#pragma once

// The program's settings object over the two ini files named after the executable, and the
// form base class whose first instance creates it and whose main window's close releases it.

#include "JyIniFile.h"

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class TJyForm;

// ---- Application-level pieces the settings and forms rely on -------------------------------

// The application's main window: the first TJyForm created, unless the program names another.
QWidget *JyMainForm();
void JySetMainForm(QWidget *form);

// The platform's request to end the program: recorded, and the main loop left at its next turn
// (also when the loop only starts later). A set hook replaces the leaving, for tests.
void JyApplicationTerminate();
bool &JyTerminateRequested();
std::function<void()> &JyTerminateHook();

// The application's report of an error that left a handler: a message box with the text.
void JyShowException(const QString &text);

// ---- Settings files --------------------------------------------------------------------------

class TJySettingsFile : public QObject
{
    Q_OBJECT
public:
    // exePath: the executable whose name the two files take; empty = this program.
    explicit TJySettingsFile(QObject *Owner, const QString &exePath = QString());
    ~TJySettingsFile() override;

    std::unique_ptr<TJyIniFile> IniFile;
    std::unique_ptr<TJyIniFile> DefFile;
    QStringList Users;
    bool MultiDisplay = false;

    int CheckFile(const TJyIniFile &Ini) const;
    void ReadMultiDisplay();
    void CopySection(const TJyIniFile &Source, const QString &SourceSection, TJyIniFile &Target,
                     const QString &TargetSection, bool CopyPass);
    void CopyFactoryDefault();
    QStringList ListUsers();
    void SaveAllForms();
    void SaveForm(TJyForm *Form);
    void WriteCurrent(const QString &Key, int Value);
    void WriteCurrentString(const QString &Key, const QString &Value);
    void WriteValue(const QString &Section, const QString &Key, const QString &Value);

    const QString &ExePath() const { return m_exePath; }
    // The executable's file name with its extension, path removed.
    QString ExeName() const;
    // path with the extension of its file name replaced (or added).
    static QString ChangeFileExt(const QString &path, const QString &ext);

private:
    QString m_exePath;
};

// The one settings object of the program; none before the main window loads and after
// CloseSettingsFile.
extern QPointer<TJySettingsFile> SettingsFile;

// The executable the settings files are named after; empty = this program. Tests set it.
QString &SettingsExePath();
// Where a replacement default settings file can be had: a setting of the program.
QString &SettingsDownloadAddress();

void CreateSettingsFile();
void CloseSettingsFile();

// ---- Form base class -------------------------------------------------------------------------

enum TFormBorderStyle { bsNone = 0, bsSingle = 1, bsSizeable = 2, bsDialog = 3,
                        bsToolWindow = 4, bsSizeToolWin = 5 };

// Hit codes of the window's non-client hit test, as the platform numbers them.
enum : int {
    HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTSYSMENU = 3, HTGROWBOX = 4, HTMENU = 5,
    HTHSCROLL = 6, HTVSCROLL = 7, HTMINBUTTON = 8, HTMAXBUTTON = 9, HTLEFT = 10, HTRIGHT = 11,
    HTTOP = 12, HTTOPLEFT = 13, HTTOPRIGHT = 14, HTBOTTOM = 15, HTBOTTOMLEFT = 16,
    HTBOTTOMRIGHT = 17, HTBORDER = 18
};
// System commands; only these two exact values save the window state.
enum : int { SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060, SC_RESTORE = 0xF120 };

// The properties a form's description sets before the form loads.
struct TJyFormDescription {
    bool AutoHideTitleBar = false;
    bool AutoShowInactiveTitleBar = false;
    bool BorderStopResize = false;
    TFormBorderStyle BorderStyle = bsSizeable;
    std::function<void(QObject *Sender)> OnLoaded;
};

class TJyForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TJyForm(QWidget *parent = nullptr, const TJyFormDescription &description = {});
    ~TJyForm() override;

    // Every TJyForm alive, in the order of creation.
    static QList<TJyForm *> Forms();

    std::function<void(QObject *Sender)> OnLoaded;
    std::function<void(QObject *Sender)> OnSettingsChange;   // nothing fires it
    bool AutoShowInactiveTitleBar = false;
    bool BorderStopResize = false;
    bool TitleHidden = false;
    // Set once the form has loaded from its description; the title-bar hook replaces the
    // form's own dispatch only while this holds.
    bool SavedWindowProc = false;
    QPointer<QWidget> SavedMenu;
    qint32 HoverCount = 0;
    int Tag = 0;
    // Sample the pointer and judge hit tests while an option needs them (off in tests).
    bool TrackPointer = true;

    bool AutoHideTitleBar() const { return m_autoHideTitleBar; }
    void SetAutoHideTitleBar(bool Value);
    TFormBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TFormBorderStyle style);
    bool TitleBarWndProcInstalled() const { return m_titleBarHook; }

    void HideTitleBar();
    void ShowTitleBar();
    void HoverTick();

    // The hit code the platform gives for a point on the screen (before the form's rules).
    int HitCodeAt(const QPoint &globalPos) const;
    // The form's rules applied to the platform's hit code; returns the result.
    int WMNCHitTest(int hitCode);
    // One hit-test message for a pointer position: judged by WMNCHitTest, twice while the
    // title-bar hook is installed (the second time on a fresh hit code).
    int NCHitTest(const QPoint &globalPos);
    // A system command (SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE, SC_CLOSE).
    void WMSysCommand(int WParam);

    // Finishes creation as the description asks (hides the bar when AutoHideTitleBar came
    // in set). JyCreateForm calls it; else the first showing does.
    void AfterConstruction();

    // For SaveForm: 1 normal, 2 minimised, 3 maximised, and the window rectangle on the
    // screen as the form holds it.
    int FormWindowState() const;
    QRect BoundsRect() const;
    virtual bool IsActiveForm() const;

    void setVisible(bool visible) override;

protected:
    virtual void Loaded();
    bool event(QEvent *e) override;
    void changeEvent(QEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void applyBorderStyle();
    void setFrameless(bool frameless, const QRect &clientRect);
    void updatePointerTracking();
    void samplePointer();
    void updateCursor(int result);
    void saveBeforeCommand(bool maximise);

    bool m_loading = true;
    bool m_autoHideTitleBar = false;
    bool m_titleBarHook = false;
    bool m_afterConstructionDone = false;
    bool m_inSysCommand = false;
    TFormBorderStyle m_borderStyle = bsSizeable;
    int m_savedMenuHeight = 0;
    QRect m_normalBounds;
    std::optional<int> m_stateOverride;   // the state before a command the platform carried out
    QTimer m_pointerTimer;
    QPoint m_lastPointer{-1000000, -1000000};
};

// Creates a form the way the application creates its forms: construction, then the
// description's finishing steps; the first form created becomes the main window.
template <class F, class... Args>
F *JyCreateForm(Args &&...args)
{
    F *form = new F(std::forward<Args>(args)...);
    form->AfterConstruction();
    if (!JyMainForm())
        JySetMainForm(form);
    return form;
}
