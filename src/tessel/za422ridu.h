#pragma once
// The main window of the setup tool: a picture of the remote keyboard whose 22 keys show
// the functions of the current keyboard image, the jog wheel, and the menus that reach
// every other window.

#include "JySettings.h"
#include "tesselstate.h"

#include <QFrame>
#include <QLabel>
#include <array>
#include <functional>

class QAction;
class QActionGroup;
class QMenu;
class QTimer;
class TDefFormat;
class TDownloadf;
class TGPOF;
class TJyeButton;
class TKeypadF;
class TSelFormatF;
class TSelFunctionF;
class TSetgainF;
class Tloopf;
class TtcenterF;

// A filled circle the pointer can press, as the jog wheel and its knob are drawn.
class TShape : public QWidget {
    Q_OBJECT
public:
    explicit TShape(QWidget *parent = nullptr);

    QColor Brush = Qt::white;
    std::function<void(TShape *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos)>
        OnMouseDown;
    std::function<void(TShape *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos)>
        OnMouseUp;

    void setBrush(const QColor &c);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// A status bar of panels with fixed widths.
class TStatusBar : public QFrame {
    Q_OBJECT
public:
    TStatusBar(std::initializer_list<int> widths, QWidget *parent = nullptr);
    QLabel *panel(int i) const { return m_panels.value(i); }
    int count() const { return int(m_panels.size()); }

private:
    QList<QLabel *> m_panels;
};

class Tza422ridf : public TJyForm {
    Q_OBJECT
public:
    // Loads as the program's first form: the base class creates the settings object.
    explicit Tza422ridf(TesselState &state, QWidget *parent = nullptr);
    ~Tza422ridf() override;

    // Windows created after this one; the program sets them before the first showing.
    TSelFunctionF *SelFunctionF = nullptr;
    TDownloadf *Downloadf = nullptr;
    TGPOF *GPOF = nullptr;
    TtcenterF *tcenterF = nullptr;
    Tloopf *loopf = nullptr;
    TDefFormat *DefFormat = nullptr;
    TSetgainF *SetgainF = nullptr;
    TSelFormatF *SelFormatF = nullptr;
    // The program's first command-line argument.
    QString firstargument;

    // Told when the window has closed; the program then ends.
    std::function<void()> OnClosed;

    // Controls (positions in the client area inside the 8-pixel border).
    QWidget *Client = nullptr;
    TShape *Shape1 = nullptr;   // the jog wheel
    TShape *Shape2 = nullptr;   // its knob
    QLabel *shiftf = nullptr;
    std::array<TJyeButton *, 22> keys{};
    TStatusBar *StatusBar1 = nullptr;
    QTimer *Timer1 = nullptr;

    QMenuBar *MainMenu1 = nullptr;
    QMenu *File1 = nullptr;
    QAction *Open1 = nullptr, *Save1 = nullptr, *SaveAs1 = nullptr, *Export1 = nullptr, *mail1 = nullptr,
            *Close1 = nullptr;
    QMenu *Function1 = nullptr;
    QActionGroup *FunctionGroup = nullptr;
    QAction *mcnctrl = nullptr, *MonitorControl1 = nullptr, *NewApplication1 = nullptr;
    QAction *EditFormats1 = nullptr;
    QMenu *Upload1 = nullptr;
    QAction *Download1 = nullptr, *Com1 = nullptr;
    QMenu *GPOSet1 = nullptr;
    QAction *Cues2 = nullptr, *Loops1 = nullptr;
    QMenu *ZKQKMacro1 = nullptr;
    std::array<QAction *, 8> Macro{};   // MacroA .. MacroH
    QAction *Downmacro = nullptr, *GPO2 = nullptr;
    QMenu *Option1 = nullptr;
    QAction *Showclip1 = nullptr;
    QMenu *Help1 = nullptr, *Manual1 = nullptr, *HalvoManual1 = nullptr;
    QAction *English1 = nullptr, *French1 = nullptr, *English2 = nullptr, *French2 = nullptr, *All1 = nullptr,
            *About1 = nullptr, *OnlineSupport1 = nullptr;

    // Creation and first showing.
    void FormCreate();
    void FormShow();
    // The window's own close handler; false keeps the window open (a save that failed).
    bool FormClose();

    // Look and keys.
    void setkbdtype();
    void setmachine();
    void setmonitor();
    void setkbdval();
    void updmacrolable();
    void MonitorControl1Click(QAction *Sender);

    // Key-definition files.
    enum class TSave { Saved, Cancelled, Failed };
    void Open1Click();
    bool openlast();
    TSave Save1Click();
    TSave SaveAs1Click();
    void updkbddta();

    // Right click on a key: the key-function picker.
    void key2RightClick(TJyeButton *Sender);
    void key10RightClick(TJyeButton *Sender);
    void newrightclick(TJyeButton *key);

    // The device link window on a preselected block.
    void Upload1Click();
    void DownmacroClick();

    // Hints into status panel 2.
    void displayhint(const QString &hint);
    void ApplicationEvents1ShowHint(const QString &hint);

    void Close1Click();

    // ---- key editing: a press tests a key, Shift and a press edits its parameters
    // (za422ridu_keys.cpp)
    bool shiftheld = false;     // the last press held Shift
    void connectkeyediting();   // binds the keys' presses and the macro menu items
    void key2MouseDown(TJyeButton *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint pos);
    void key11MouseDown(TJyeButton *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint pos);
    void keydown(TJyeButton *key, Qt::MouseButton button, Qt::KeyboardModifiers shift, bool toprow);
    // A plain press sends the key's code; with Shift it opens the key's editor.
    void newkeyClick(TJyeButton *key);
    void RemoteClick(TJyeButton *key);    // machine control: cues, loops, macros
    void MonitorClick(TJyeButton *key);   // monitor control: levels, Shift layer, formats
    void selectformat(TJyeButton *key);   // a User key's format on the layer shown
    void MacroAClick(QAction *Sender);    // Set > ZK/QK Macro > A: .. H:

    // ---- jog wheel and menu commands (za422ridu_commands.cpp)
    void connectcommands();     // binds the wheel and the remaining menu items
    class TComNumberF *ComNumberF = nullptr;   // Downloadf's port chooser; the program sets it

    // The wheel: a press starts the 100 ms jog ticks, a release stops them with a jog of 0.
    int jogstart = 0;              // pointer's screen X at the press
    long double knobangle = 0;     // knob angle in radians, kept from drag to drag
    bool jogfirst = false;         // the next tick is the drag's first
    int jogprev = 0;               // the displacement the tick before found
    void Shape1MouseDown(TShape *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint pos);
    void Shape1MouseUp(TShape *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint pos);
    void Timer1Timer();
    void placeknob();
    // A release that will not come (grab lost, window deactivated or hidden) ends the drag
    // as a release would.
    void jogreleaselost();

    // The picture of the window and its mail.
    QString jpegname() const;      // curfile with ".JPEG" for its extension
    void Export1Click();
    void mail1Click();

    // Manuals and help.
    void openfile(const QString &name);
    void English1Click();
    void French1Click();
    void English2Click();
    void French2Click();
    void All1Click();
    void About1Click();
    void OnlineSupport1Click();

    void Com1Click();
    // Writes the given caption on Connect > Com; the port window gives it ("Com?" when no
    // port is open).
    void showport(const QString &name);
    void EditFormats1Click();
    void GPOSet1Click(QAction *Sender);
    void Showclip1Click();

    // The file dialogs' filter of key-definition files.
    static inline const QString kbdfilter = QStringLiteral("Binary Image File (*.bin)|*.BIN");

    TesselState &st;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildkeys();
    void buildmenus();
    void report(const QString &error);
    bool writeimage(const QString &file);
    // Why a chosen key-definition file cannot be taken, or empty.
    QString fileproblem(const QString &file) const;
    std::array<int, 22> keycodes() const;

    bool m_shown = false;
};

// The application title: where the start-up writes its progress marks.
void SetApplicationTitle(const QString &title);
