/*
 * Links the program's windows to two ini files named after the executable: a .ini holding the
 * current settings and a .def holding defaults. TJySettingsFile checks both files when it is
 * built, fills a missing .ini from the .def, and writes each form's placement, font and title-bar
 * options into the Current section. TJyForm is a main window that can hide its title bar and draw
 * a thin border of its own instead; a timer samples the pointer, and a hit test decides when the
 * bar hides, when it returns and when a press sizes the window. The first form constructed creates
 * the shared SettingsFile and becomes the main form, and a system close of that form saves every
 * form and deletes the settings object.
 */
#include "JySettings.h"

#include "JyDialog.h"
#include "messages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <QWindowStateChangeEvent>

// ---- Application-level pieces ----------------------------------------------------------------

namespace {

// A QPointer, so JyMainForm returns null once the main form is destroyed.
QPointer<QWidget> &mainForm()
{
    static QPointer<QWidget> form;
    return form;
}

// Holds raw pointers: a form adds itself after Loaded succeeds and removes itself in its
// destructor.
QList<TJyForm *> &formRegistry()
{
    static QList<TJyForm *> forms;
    return forms;
}

// Upper case of the letters a to z only, as the file check compares names.
QString upperAZ(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

// The first line, then the file's name and why it is not read.
QString unreadableMessage(const QString &first, const TJyIniFile &file, const QString &reason)
{
    // QChar(13) is a carriage return, which puts the file name and the reason on a line of their
    // own in the message.
    return first + QChar(13) + file.FileName() + QStringLiteral(": ") + reason;
}

// The platform's sizing frame: how far inside the window edge the pointer sizes it.
constexpr int SizeBand = 4;
// How far along an edge a corner reaches.
constexpr int CornerReach = 16;
// The thin border a window keeps while its caption is removed; its top row is the top edge
// that brings the caption back.
constexpr int KeptBorder = 2;

// HTBORDER is left out, so a press on the border of a form that cannot be sized never starts a
// resize.
bool isSizingEdge(int code)
{
    return code == HTLEFT || code == HTRIGHT || code == HTTOP || code == HTTOPLEFT
        || code == HTTOPRIGHT || code == HTBOTTOM || code == HTBOTTOMLEFT || code == HTBOTTOMRIGHT;
}

} // namespace

QWidget *JyMainForm() { return mainForm().data(); }
void JySetMainForm(QWidget *form) { mainForm() = form; }

bool &JyTerminateRequested()
{
    static bool requested = false;
    return requested;
}

std::function<void()> &JyTerminateHook()
{
    static std::function<void()> hook;
    return hook;
}

// The flag is set before the hook runs so that code can check it. A hook that is set replaces the
// default exit completely.
void JyApplicationTerminate()
{
    JyTerminateRequested() = true;
    if (JyTerminateHook()) {
        JyTerminateHook()();
        return;
    }
    // Queued, so a loop that only starts later still ends at its first turn.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void JyShowException(const QString &text)
{
    jy::ShowMessage(text);
}

// ---- Settings files --------------------------------------------------------------------------

QPointer<TJySettingsFile> SettingsFile;

// An empty path makes the settings constructor fall back to the application's own file path.
QString &SettingsExePath()
{
    static QString path;
    return path;
}

QString &SettingsDownloadAddress()
{
    static QString address = QStringLiteral("https://www.example.com/tessel/download/");
    return address;
}

// Only '/' counts as a separator. Examples: "/opt/run.exe" gives "/opt/run.ini"; "/opt/run" gives
// "/opt/run.ini"; and "/home/u/.cfg", whose dot comes straight after the slash, gives
// "/home/u/.cfg.ini".
QString TJySettingsFile::ChangeFileExt(const QString &path, const QString &ext)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > slash + 1)
        return path.left(dot) + ext;
    return path + ext;
}

// The .ini checks only show a message and construction goes on, but a bad .def ends construction
// early and asks the application to end. In that case Users stays empty and nothing is written.
TJySettingsFile::TJySettingsFile(QObject *Owner, const QString &exePath)
    : QObject(Owner),
      m_exePath(exePath.isEmpty() ? QCoreApplication::applicationFilePath() : exePath)
{
    IniFile = std::make_unique<TJyIniFile>(ChangeFileExt(m_exePath, QStringLiteral(".ini")));
    // A file that is there but cannot be read (too large, no read right) is not corrupted;
    // it is kept as it is.
    const QString unreadable = IniFile->Exists() ? IniFile->ReadError() : QString();
    if (!unreadable.isEmpty())
        DlgMessage(unreadableMessage(QStringLiteral("Settings file cannot be read:"), *IniFile, unreadable));
    else if (CheckFile(*IniFile) == -1)
        DlgMessage(QStringLiteral("Settings file may be corrupted"));
    ReadMultiDisplay();
    DefFile = std::make_unique<TJyIniFile>(ChangeFileExt(m_exePath, QStringLiteral(".def")));
    // Without its defaults the program does not start; the message says why this file is not read.
    if (const QString defunreadable = DefFile->Exists() ? DefFile->ReadError() : QString();
        !defunreadable.isEmpty()) {
        DlgMessage(unreadableMessage(QStringLiteral("Default settings file cannot be read:"), *DefFile, defunreadable));
        JyApplicationTerminate();
        return;
    }
    switch (CheckFile(*DefFile)) {
    case -1:
        DlgMessage(QStringLiteral("Default settings file is invalid.") + QChar(13)
                   + QStringLiteral("Download a replacement from ") + SettingsDownloadAddress());
        JyApplicationTerminate();
        return;
    case 0:
        DlgMessage(QStringLiteral("Default settings file is missing:") + QChar(13)
                   + QStringLiteral("Download a replacement from ") + SettingsDownloadAddress());
        JyApplicationTerminate();
        return;
    default:
        break;
    }
    // The .ini is filled only when it does not exist. An unreadable .ini exists and so gives -1
    // rather than 0 here. "APP" matches the file's "App" section because names are compared
    // without regard to case.
    if (CheckFile(*IniFile) == 0) {
        CopySection(*DefFile, QStringLiteral("APP"), *IniFile, QStringLiteral("APP"), true);
        CopyFactoryDefault();
    }
    ListUsers();
}

TJySettingsFile::~TJySettingsFile() = default;

QString TJySettingsFile::ExeName() const
{
    return QFileInfo(m_exePath).fileName();
}

// Returns 0 for a missing file and 1 when App/Exe matches the executable name, compared in ASCII
// upper case. Any other case gives -1, including a missing key or an unreadable file, which reads
// as empty; this is why the constructor checks ReadError first.
int TJySettingsFile::CheckFile(const TJyIniFile &Ini) const
{
    if (!Ini.Exists())
        return 0;
    const QString stored = upperAZ(Ini.ReadString(QStringLiteral("App"), QStringLiteral("Exe"), QString()));
    return stored == upperAZ(ExeName()) ? 1 : -1;
}

void TJySettingsFile::ReadMultiDisplay()
{
    MultiDisplay = IniFile->ReadBool(QStringLiteral("App"), QStringLiteral("MultiDisplay"), false);
}

// Each line from ReadSectionValues holds an '=' and a key that cannot contain one, so splitting at
// the first '=' is exact. Keys with empty values never arrive. The "Pass" test is case-sensitive,
// and each WriteString reloads and rewrites the whole target file.
void TJySettingsFile::CopySection(const TJyIniFile &Source, const QString &SourceSection,
                                  TJyIniFile &Target, const QString &TargetSection, bool CopyPass)
{
    const QStringList lines = Source.ReadSectionValues(SourceSection);
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1);
        if (CopyPass || key != QLatin1String("Pass"))
            Target.WriteString(TargetSection, key, value);
    }
}

void TJySettingsFile::CopyFactoryDefault()
{
    const QString section = QStringLiteral("USER\\<FACTORY DEFAULT>");
    CopySection(*DefFile, section, *IniFile, section, true);
}

// Walks backwards so that removeAt does not skip the next name. For example, "USER\<FACTORY
// DEFAULT>" becomes "<FACTORY DEFAULT>", and "user\x" also matches because upperAZ is applied
// first. A section named exactly "USER\" keeps its full name.
QStringList TJySettingsFile::ListUsers()
{
    Users = IniFile->ReadSections();
    for (qsizetype i = Users.size() - 1; i >= 0; --i) {
        const QString name = Users[i];
        const qsizetype p = upperAZ(name).indexOf(QLatin1String("USER\\"));
        if (p < 0)
            Users.removeAt(i);
        else if (name.size() > 5)
            Users[i] = name.mid(p + 5);
    }
    return Users;
}

// A refused write throws out of here and leaves the remaining forms unsaved.
void TJySettingsFile::SaveAllForms()
{
    for (TJyForm *form : TJyForm::Forms())
        SaveForm(form);
}

// The title bar is shown first so that the saved rectangle is the framed one, and it is hidden
// again at the end when auto-hide is on. Minimized (2) or maximized (3) writes only the state, so
// the stored position and size from before are kept. Width and height are stored only for sizeable
// styles.
void TJySettingsFile::SaveForm(TJyForm *Form)
{
    if (!Form)
        return;
    const QString n = QStringLiteral("<FORM>") + Form->objectName();
    if (Form->TitleHidden)
        Form->ShowTitleBar();
    switch (Form->FormWindowState()) {
    case 2:
        WriteCurrent(n + QStringLiteral("_FState"), 2);
        break;
    case 3:
        WriteCurrent(n + QStringLiteral("_FState"), 3);
        break;
    default: {
        const QRect r = Form->BoundsRect();
        WriteCurrent(n + QStringLiteral("_FLeft"), r.left());
        WriteCurrent(n + QStringLiteral("_FTop"), r.top());
        WriteCurrent(n + QStringLiteral("_FState"), 1);
        if (Form->BorderStyle() == bsSizeable || Form->BorderStyle() == bsSizeToolWin) {
            WriteCurrent(n + QStringLiteral("_FWidth"), r.width());
            WriteCurrent(n + QStringLiteral("_FHeight"), r.height());
        }
        break;
    }
    }
    const QFont f = Form->font();
    int points = f.pointSize();
    // A font set in pixels reports pointSize -1. For example, 11 px at 96 dpi gives 11 * 72 / 96 =
    // 8.25, which is stored as 8.
    if (points <= 0) {
        const int dpi = Form->logicalDpiY() > 0 ? Form->logicalDpiY() : 96;
        points = qRound(f.pixelSize() * 72.0 / dpi);
    }
    WriteCurrent(n + QStringLiteral("_FontSize"), points);
    WriteCurrentString(n + QStringLiteral("_FontName"), f.family());
    WriteCurrent(n + QStringLiteral("_FVisible"), Form->isVisible() ? 1 : 0);
    WriteCurrent(n + QStringLiteral("_FAutoHideTitleBar"), Form->AutoHideTitleBar() ? 1 : 0);
    if (Form->AutoHideTitleBar())
        Form->HideTitleBar();
}

void TJySettingsFile::WriteCurrent(const QString &Key, int Value)
{
    IniFile->WriteInteger(QStringLiteral("Current"), Key, Value);
}

void TJySettingsFile::WriteCurrentString(const QString &Key, const QString &Value)
{
    IniFile->WriteString(QStringLiteral("Current"), Key, Value);
}

void TJySettingsFile::WriteValue(const QString &Section, const QString &Key, const QString &Value)
{
    IniFile->WriteString(Section, Key, Value);
}

void CreateSettingsFile()
{
    // A refused write while seeding raises EIniFileException out of here: the creation of
    // the main window, and with it the start-up, ends with that error.
    SettingsFile = new TJySettingsFile(QCoreApplication::instance(), SettingsExePath());
    if (!SettingsFile) {
        DlgMessage(QStringLiteral("Could not create ini file"));
        JyApplicationTerminate();
    }
}

// App/Exe is written last, and it is what CheckFile compares on the next start. If a write throws,
// SettingsFile is neither deleted nor cleared, so a later close can try again.
void CloseSettingsFile()
{
    if (!SettingsFile)
        return;
    SettingsFile->SaveAllForms();
    SettingsFile->WriteValue(QStringLiteral("App"), QStringLiteral("Exe"), SettingsFile->ExeName());
    delete SettingsFile.data();
    SettingsFile = nullptr;
}

// ---- Form base class -------------------------------------------------------------------------

TJyForm::TJyForm(QWidget *parent, const TJyFormDescription &description) : QMainWindow(parent)
{
    HoverCount = 0;
    // What the form description brings before the form loads.
    QFont f(QStringLiteral("MS Sans Serif"));
    // A pixel size makes pointSize() return -1, which is the case SaveForm converts back to
    // points.
    f.setPixelSize(11);
    setFont(f);
    m_autoHideTitleBar = description.AutoHideTitleBar;
    AutoShowInactiveTitleBar = description.AutoShowInactiveTitleBar;
    BorderStopResize = description.BorderStopResize;
    m_borderStyle = description.BorderStyle;
    OnLoaded = description.OnLoaded;
    // The flags are applied before Loaded and before the first show, so the form never appears
    // with the wrong frame.
    applyBorderStyle();
    // While m_loading is still set, SetAutoHideTitleBar only records its value, so handlers run by
    // Loaded do not move the window yet.
    Loaded();   // may raise a refused settings write: then the form is not listed
    m_loading = false;
    // The first form to get here becomes the main form. Its Loaded call ran while no main form
    // existed, so it is the one that created SettingsFile.
    formRegistry().append(this);
    if (!JyMainForm())
        JySetMainForm(this);
    // Every 30 ms samplePointer compares the cursor position and runs a hit test only when the
    // pointer has moved.
    m_pointerTimer.setInterval(30);
    connect(&m_pointerTimer, &QTimer::timeout, this, &TJyForm::samplePointer);
}

// Removes the application-wide filter that updatePointerTracking may have installed. It checks
// qApp because the application object may already be gone.
TJyForm::~TJyForm()
{
    formRegistry().removeAll(this);
    if (qApp)
        qApp->removeEventFilter(this);
}

QList<TJyForm *> TJyForm::Forms()
{
    return formRegistry();
}

// SavedWindowProc lets SetAutoHideTitleBar switch m_titleBarHook from now on.
void TJyForm::Loaded()
{
    SavedWindowProc = true;
    if (!JyMainForm())
        CreateSettingsFile();
    if (OnLoaded)
        OnLoaded(this);
    // Whatever the handlers installed, the form's own dispatch is back in place.
    m_titleBarHook = false;
}

// Runs once, before the first show. Turning the option off and then on again forces the hide path,
// because a direct call with true would return early since the stored value is already true.
void TJyForm::AfterConstruction()
{
    if (m_afterConstructionDone)
        return;
    m_afterConstructionDone = true;
    if (m_autoHideTitleBar) {
        SetAutoHideTitleBar(false);
        SetAutoHideTitleBar(true);
    }
}

// Tracking is updated after visibility changes, so the timer and the filter run only while the
// form is visible.
void TJyForm::setVisible(bool visible)
{
    if (visible && !m_afterConstructionDone)
        AfterConstruction();
    QMainWindow::setVisible(visible);
    updatePointerTracking();
}

void TJyForm::SetAutoHideTitleBar(bool Value)
{
    if (Value == m_autoHideTitleBar)
        return;
    m_autoHideTitleBar = Value;
    if (m_loading)
        return;
    if (Value) {
        HideTitleBar();
        if (SavedWindowProc)
            m_titleBarHook = true;
    } else {
        ShowTitleBar();
        if (SavedWindowProc)
            m_titleBarHook = false;
    }
    updatePointerTracking();
}

void TJyForm::SetBorderStyle(TFormBorderStyle style)
{
    if (style == m_borderStyle)
        return;
    m_borderStyle = style;
    applyBorderStyle();
}

// setWindowFlags hides a visible window, hence the show() afterwards. While the title is hidden
// the frameless flag is kept, so a change of style does not bring the frame back.
void TJyForm::applyBorderStyle()
{
    const bool wasVisible = isVisible();
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::Tool, m_borderStyle == bsToolWindow || m_borderStyle == bsSizeToolWin);
    if (m_borderStyle == bsNone)
        flags |= Qt::FramelessWindowHint;
    else if (!TitleHidden)
        flags &= ~Qt::FramelessWindowHint;
    if (flags != windowFlags()) {
        setWindowFlags(flags);
        if (wasVisible)
            show();
    }
}

void TJyForm::setFrameless(bool frameless, const QRect &clientRect)
{
    const bool wasVisible = isVisible();
    const bool placed = testAttribute(Qt::WA_Moved) || wasVisible;
    const bool normal = !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    setWindowFlag(Qt::FramelessWindowHint, frameless);
    if (normal) {
        // The client area keeps its place on the screen; a window that was never placed
        // keeps leaving its place to the window manager.
        if (placed)
            setGeometry(clientRect);
        else
            resize(clientRect.size());
    }
    if (wasVisible)
        show();
}

// Example: a client geometry of (100,100,400,300) with a 20 px menu gives the frameless window
// (98,118,404,284). With 2 px margins on every side, its inside covers the old client area below
// the menu. Nothing happens while maximized, when already frameless, or with bsNone.
void TJyForm::HideTitleBar()
{
    if (!m_autoHideTitleBar || m_borderStyle == bsNone || isMaximized())
        return;
    if (windowFlags() & Qt::FramelessWindowHint)
        return;
    const QRect client = geometry();
    int menuHeight = 0;
    if (QWidget *menu = menuWidget()) {
        menuHeight = menu->isVisible() ? menu->height() : menu->sizeHint().height();
        // Taken out of the layout without deleting it (the layout lets go of a menu that
        // leaves its parent), then kept as a hidden child that lives with the form.
        menu->setParent(nullptr);
        menu->setParent(this);
        menu->hide();
        SavedMenu = menu;
        m_savedMenuHeight = menuHeight;
    }
    const int b = KeptBorder;
    setContentsMargins(b, b, b, b);
    setFrameless(true, QRect(client.left() - b, client.top() + menuHeight - b, client.width() + 2 * b,
                             client.height() - menuHeight + 2 * b));
    TitleHidden = true;
}

// Does not check the auto-hide option, so SaveForm can bring the bar back in any case. Example:
// (98,118,404,284) becomes the client area (100,120,400,280), and adding back the 20 px menu gives
// (100,100,400,300), the rectangle from before the hide.
void TJyForm::ShowTitleBar()
{
    if (m_borderStyle == bsNone)
        return;
    if (!(windowFlags() & Qt::FramelessWindowHint))
        return;
    const int b = KeptBorder;
    const QRect client = geometry().adjusted(b, b, -b, -b);
    const int menuHeight = SavedMenu ? m_savedMenuHeight : 0;
    setContentsMargins(0, 0, 0, 0);
    if (SavedMenu && menuWidget() != SavedMenu) {
        setMenuWidget(SavedMenu);
        SavedMenu->show();
    }
    setFrameless(false, QRect(client.left(), client.top() - menuHeight, client.width(),
                              client.height() + menuHeight));
    TitleHidden = false;
}

// The count goes 1, 2, 3 on successive calls, and the fourth call resets it to 0 and hides the
// bar.
void TJyForm::HoverTick()
{
    if (!m_autoHideTitleBar)
        return;
    if (HoverCount < 3) {
        ++HoverCount;
    } else {
        HoverCount = 0;
        HideTitleBar();
    }
}

// With a window-manager border 8 px wide, the left band is 8 px. When frameless, the frame and
// client are equal, so each band falls back to SizeBand (4), and the top band to KeptBorder (2).
// Top and bottom are tested before left and right, so a point 3 px from the top and 10 px from the
// left edge gives HTTOPLEFT.
int TJyForm::HitCodeAt(const QPoint &p) const
{
    const QRect frame = frameGeometry();
    if (!frame.contains(p))
        return HTNOWHERE;
    const QWidget *menu = menuWidget();
    const bool overMenu = menu && menu->isVisible()
        && QRect(menu->mapToGlobal(QPoint(0, 0)), menu->size()).contains(p);
    if (m_borderStyle == bsNone)
        return overMenu ? HTMENU : HTCLIENT;
    const QRect client = geometry();
    // A frame drawn by the window manager gives the bands; without one (a hidden title bar,
    // or no window manager) the outer pixels of the window act as the sizing frame.
    const int bl = std::max(client.left() - frame.left(), SizeBand);
    const int br = std::max(frame.right() - client.right(), SizeBand);
    const int bb = std::max(frame.bottom() - client.bottom(), SizeBand);
    const bool ownFrame = windowFlags() & Qt::FramelessWindowHint;
    const int bt = ownFrame ? KeptBorder : SizeBand;
    const bool left = p.x() < frame.left() + bl;
    const bool right = p.x() > frame.right() - br;
    const bool top = p.y() < frame.top() + bt;
    const bool bottom = p.y() > frame.bottom() - bb;
    const bool sizeable = m_borderStyle == bsSizeable || m_borderStyle == bsSizeToolWin;
    if (left || right || top || bottom) {
        if (!sizeable)
            return HTBORDER;
        const bool nearLeft = p.x() < frame.left() + CornerReach;
        const bool nearRight = p.x() > frame.right() - CornerReach;
        const bool nearTop = p.y() < frame.top() + CornerReach;
        const bool nearBottom = p.y() > frame.bottom() - CornerReach;
        if (top)
            return nearLeft ? HTTOPLEFT : nearRight ? HTTOPRIGHT : HTTOP;
        if (bottom)
            return nearLeft ? HTBOTTOMLEFT : nearRight ? HTBOTTOMRIGHT : HTBOTTOM;
        if (left)
            return nearTop ? HTTOPLEFT : nearBottom ? HTBOTTOMLEFT : HTLEFT;
        return nearTop ? HTTOPRIGHT : nearBottom ? HTBOTTOMRIGHT : HTRIGHT;
    }
    if (overMenu)
        return HTMENU;
    // With a window-manager title, the area above the client and below the 4 px top band is the
    // caption.
    if (p.y() < client.top())
        return HTCAPTION;
    return HTCLIENT;
}

// While the bar shows, client and outside hits count toward hiding it, and top or border hits hide
// it at once. While it is hidden, those edges bring it back, only for the active form unless
// AutoShowInactiveTitleBar is set, and they act as client area. BorderStopResize turns the other
// sizing edges into client area.
int TJyForm::WMNCHitTest(int hitCode)
{
    int result = hitCode;
    switch (hitCode) {
    case HTNOWHERE:
    case HTCLIENT:
        if (!TitleHidden)
            HoverTick();
        break;
    case HTLEFT:
    case HTRIGHT:
    case HTBOTTOM:
    case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT:
        if (BorderStopResize)
            result = HTCLIENT;
        break;
    case HTTOP:
    case HTTOPLEFT:
    case HTTOPRIGHT:
    case HTBORDER:
        if (!TitleHidden) {
            HideTitleBar();
        } else {
            if (AutoShowInactiveTitleBar || IsActiveForm())
                ShowTitleBar();
            result = HTCLIENT;
        }
        break;
    default:
        break;
    }
    return result;
}

// With the hook on, the side effects of WMNCHitTest, such as HoverTick, happen twice for each
// sample.
int TJyForm::NCHitTest(const QPoint &globalPos)
{
    // The title-bar hook judges the message and then hands it on to the form's own
    // dispatch, which judges it again.
    if (m_titleBarHook)
        WMNCHitTest(HitCodeAt(globalPos));
    return WMNCHitTest(HitCodeAt(globalPos));
}

bool TJyForm::IsActiveForm() const
{
    return isActiveWindow();
}

// 1 means normal, 2 minimized, and 3 maximized or full screen. An override replaces the real state
// while saveBeforeCommand saves.
int TJyForm::FormWindowState() const
{
    if (m_stateOverride)
        return *m_stateOverride;
    if (isMinimized())
        return 2;
    if (isMaximized() || isFullScreen())
        return 3;
    return 1;
}

// m_normalBounds is tracked only while the window has no state, so during an override this is the
// rectangle from before the platform maximized or minimized the window.
QRect TJyForm::BoundsRect() const
{
    if (m_stateOverride && m_normalBounds.isValid())
        return m_normalBounds;
    return frameGeometry();
}

// m_inSysCommand stops changeEvent from saving a second time, and Reset clears it on every return,
// including the early one. The save tests compare WParam exactly, while the action masks off its
// low four bits.
void TJyForm::WMSysCommand(int WParam)
{
    m_inSysCommand = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_inSysCommand};
    try {
        if (WParam == SC_MINIMIZE) {
            if (SettingsFile)
                SettingsFile->SaveForm(this);
        } else if (WParam == SC_MAXIMIZE) {
            if (SettingsFile)
                SettingsFile->SaveForm(this);
            ShowTitleBar();
        }
    } catch (const EIniFileException &e) {
        // The command is not carried out.
        JyShowException(e.Text);
        return;
    }
    switch (WParam & 0xFFF0) {
    case SC_MINIMIZE:
        showMinimized();
        break;
    case SC_MAXIMIZE:
        showMaximized();
        break;
    case SC_RESTORE:
        showNormal();
        break;
    case SC_CLOSE:
        if (QWindow *w = windowHandle()) {
            // As the system closes a window: a close message, not a direct close.
            QCloseEvent ev;
            QCoreApplication::sendEvent(w, &ev);
        } else {
            close();
        }
        break;
    default:
        break;
    }
}

// The override of 1 makes SaveForm store left, top and size from m_normalBounds. An error is shown
// and not passed on, and the override is cleared either way.
void TJyForm::saveBeforeCommand(bool maximise)
{
    // The platform has already carried the command out; save the state it had before.
    m_stateOverride = 1;
    try {
        if (SettingsFile)
            SettingsFile->SaveForm(this);
    } catch (const EIniFileException &e) {
        JyShowException(e.Text);
    }
    m_stateOverride.reset();
    if (maximise)
        ShowTitleBar();
}

// If saving fails, the close is ignored, so the main form stays open and SettingsFile stays alive.
bool TJyForm::event(QEvent *e)
{
    // Only the system's close message saves and releases the settings; a direct close()
    // arrives as a close event that is not spontaneous.
    if (e->type() == QEvent::Close && e->spontaneous() && JyMainForm() == this) {
        try {
            CloseSettingsFile();
        } catch (const EIniFileException &x) {
            JyShowException(x.Text);
            e->ignore();
            return true;
        }
    }
    return QMainWindow::event(e);
}

void TJyForm::changeEvent(QEvent *e)
{
    // Saves only when leaving the normal state. Going from maximized to minimized, for example,
    // writes nothing.
    if (e->type() == QEvent::WindowStateChange && e->spontaneous() && !m_inSysCommand) {
        const auto *sc = static_cast<QWindowStateChangeEvent *>(e);
        const Qt::WindowStates before = sc->oldState();
        if (!(before & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
            if (isMinimized())
                saveBeforeCommand(false);
            else if (isMaximized())
                saveBeforeCommand(true);
        }
    }
    QMainWindow::changeEvent(e);
}

void TJyForm::paintEvent(QPaintEvent *e)
{
    QMainWindow::paintEvent(e);
    // With no window-manager frame, a 2 px border in the palette's Dark colour is drawn along all
    // four edges, inside the contents margins set when the bar was hidden.
    if (TitleHidden && (windowFlags() & Qt::FramelessWindowHint)) {
        QPainter p(this);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Dark));
        const QRect r = rect();
        const int b = KeptBorder;
        p.drawRect(0, 0, r.width(), b);
        p.drawRect(0, r.height() - b, r.width(), b);
        p.drawRect(0, 0, b, r.height());
        p.drawRect(r.width() - b, 0, b, r.height());
    }
}

void TJyForm::moveEvent(QMoveEvent *e)
{
    // Recorded only in the normal state, so a move or resize caused by maximizing does not
    // overwrite the rectangle to save.
    if (windowState() == Qt::WindowNoState)
        m_normalBounds = frameGeometry();
    QMainWindow::moveEvent(e);
}

void TJyForm::resizeEvent(QResizeEvent *e)
{
    if (windowState() == Qt::WindowNoState)
        m_normalBounds = frameGeometry();
    QMainWindow::resizeEvent(e);
}

// The filter is installed on the whole application so that presses on child widgets reach
// eventFilter. When tracking stops, the cursor shape is reset.
void TJyForm::updatePointerTracking()
{
    const bool need = TrackPointer && isVisible() && m_autoHideTitleBar;
    if (need && !m_pointerTimer.isActive()) {
        m_lastPointer = QCursor::pos();
        m_pointerTimer.start();
        qApp->installEventFilter(this);
    } else if (!need && m_pointerTimer.isActive()) {
        m_pointerTimer.stop();
        qApp->removeEventFilter(this);
        updateCursor(HTCLIENT);
    }
}

// Turns itself off if the form was hidden or TrackPointer was cleared since the last tick.
void TJyForm::samplePointer()
{
    if (!TrackPointer || !isVisible()) {
        updatePointerTracking();
        return;
    }
    const QPoint p = QCursor::pos();
    if (p == m_lastPointer)
        return;
    m_lastPointer = p;
    // As on the platform: no hit tests while a button holds the pointer, and only for the
    // window under it.
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    if (!frameGeometry().contains(p) || QApplication::topLevelAt(p) != this)
        return;
    updateCursor(NCHitTest(p));
}

void TJyForm::updateCursor(int result)
{
    // Sizing cursors only where the form itself has no frame of the window manager's.
    const bool own = (windowFlags() & Qt::FramelessWindowHint) && m_borderStyle != bsNone;
    Qt::CursorShape shape = Qt::ArrowCursor;
    // Example: HTTOPLEFT gives the diagonal cursor SizeFDiagCursor. Any other result removes only
    // a cursor this form set itself, which WA_SetCursor shows.
    switch (own ? result : HTCLIENT) {
    case HTLEFT:
    case HTRIGHT:
        shape = Qt::SizeHorCursor;
        break;
    case HTTOP:
    case HTBOTTOM:
        shape = Qt::SizeVerCursor;
        break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        shape = Qt::SizeFDiagCursor;
        break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        shape = Qt::SizeBDiagCursor;
        break;
    default:
        if (testAttribute(Qt::WA_SetCursor))
            unsetCursor();
        return;
    }
    setCursor(shape);
}

bool TJyForm::eventFilter(QObject *watched, QEvent *e)
{
    // A press on the form's own sizing frame (no window manager frame while the bar is
    // hidden) sizes the window through the platform, unless the rules made it client area.
    if (e->type() == QEvent::MouseButtonPress && TitleHidden && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == this) {
        const auto *me = static_cast<QMouseEvent *>(e);
        if (me->button() == Qt::LeftButton) {
            const int result = NCHitTest(me->globalPosition().toPoint());
            Qt::Edges edges;
            switch (result) {
            case HTLEFT: edges = Qt::LeftEdge; break;
            case HTRIGHT: edges = Qt::RightEdge; break;
            case HTTOP: edges = Qt::TopEdge; break;
            case HTBOTTOM: edges = Qt::BottomEdge; break;
            case HTTOPLEFT: edges = Qt::TopEdge | Qt::LeftEdge; break;
            case HTTOPRIGHT: edges = Qt::TopEdge | Qt::RightEdge; break;
            case HTBOTTOMLEFT: edges = Qt::BottomEdge | Qt::LeftEdge; break;
            case HTBOTTOMRIGHT: edges = Qt::BottomEdge | Qt::RightEdge; break;
            default: break;
            }
            // The press is consumed only when the platform resize actually starts; any other press
            // passes on to the widget.
            if (edges && windowHandle() && isSizingEdge(result)) {
                windowHandle()->startSystemResize(edges);
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, e);
}
