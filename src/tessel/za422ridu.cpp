/*
 * Implements the main window of the setup tool: 22 key buttons on a fixed client area, a round
 * indicator, a shift banner, a status bar and the menus. Each key's Tag holds its key code.
 * setkbdval copies the codes from the state's machine or monitor table, a right-click changes one
 * through the function picker, and updkbddta copies all 22 back into the state image before a save
 * or a device transfer. The keyboard type (0 machine, 1 monitor) picks the table, the look and the
 * checked menu item. Open, Save and Save As work through the current file and last folder held in
 * kbdsettings; a successful write clears st.kbdchanged, and closing asks to save while that flag
 * is set.
 */
#include "za422ridu.h"

#include "JyeButton.h"
#include "SelfunctionU.h"
#include "downloadu.h"
#include "filedialog.h"
#include "kbdfile.h"
#include "keyfunctions.h"
#include "messages.h"
#include "modal.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStatusTipEvent>
#include <QTimer>

namespace {

// left and top are in client pixels; tag is the key code the key holds until a table is loaded.
struct KeyPlace {
    int left, top, tag;
};

// key1 .. key22: where each key sits and the code it holds until the first load.
constexpr std::array<KeyPlace, 22> keyplaces{{
    {611, 0, 152}, {0, 0, 151},   {65, 0, 199},  {130, 0, 198}, {195, 0, 197}, {260, 0, 196},
    {325, 0, 195}, {390, 0, 194}, {455, 0, 193}, {546, 0, 192}, {1, 92, 132},  {76, 92, 142},
    {151, 92, 150}, {226, 92, 145}, {301, 92, 146}, {406, 92, 18}, {1, 197, 6},  {76, 197, 4},
    {151, 197, 1}, {226, 197, 3}, {301, 197, 5}, {406, 197, 19},
}};

// The client area has this fixed size; borderWidth is the margin around it inside the window.
constexpr int clientWidth = 727;
constexpr int clientHeight = 327;
constexpr int borderWidth = 8;

const QColor clRed(0xFF, 0x00, 0x00);
const QColor clBlue(0x00, 0x00, 0xFF);
const QColor clWhite(0xFF, 0xFF, 0xFF);
const QColor clYellow(0xFF, 0xFF, 0x00);
const QColor clNavy(0x00, 0x00, 0x80);

// Menu texts take '&' as the accelerator mark; a caption's own '&' is shown as it is.
QString menutext(const QString &caption)
{
    // "R&D" becomes "R&&D", so the menu shows "R&D" rather than underlining the D.
    QString t = caption;
    return t.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString folderof(const QString &file)
{
    // Absolute folder with a trailing slash: "/data/a.bin" gives "/data/".
    return QFileInfo(file).absolutePath() + QLatin1Char('/');
}

} // namespace

void SetApplicationTitle(const QString &title) { jy::SetApplicationTitle(title); }

// ---- TShape ----------------------------------------------------------------------------------

TShape::TShape(QWidget *parent) : QWidget(parent) {}

void TShape::setBrush(const QColor &c)
{
    Brush = c;
    // Repaints with the new fill.
    update();
}

void TShape::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Brush);
    // The half-pixel inset keeps the 1-pixel antialiased outline inside the widget rectangle.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void TShape::mousePressEvent(QMouseEvent *event)
{
    // Calls the handler only when one is set; the point is in this widget's coordinates.
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->modifiers(), event->position().toPoint());
}

void TShape::mouseReleaseEvent(QMouseEvent *event)
{
    if (OnMouseUp)
        OnMouseUp(this, event->button(), event->modifiers(), event->position().toPoint());
}

// ---- TStatusBar ------------------------------------------------------------------------------

TStatusBar::TStatusBar(std::initializer_list<int> widths, QWidget *parent) : QFrame(parent)
{
    // One sunken label per width, in the given order, each fixed to its width; the closing stretch
    // takes up what is left. With {50, 50, 550, 50}, panel(2) is the 550-pixel one that shows the
    // hints.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 0);
    row->setSpacing(2);
    for (int w : widths) {
        auto *l = new QLabel(this);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setFixedWidth(w);
        m_panels << l;
        row->addWidget(l);
    }
    row->addStretch();
}

// ---- Tza422ridf ------------------------------------------------------------------------------

Tza422ridf::Tza422ridf(TesselState &state, QWidget *parent) : TJyForm(parent), st(state)
{
    setObjectName(QStringLiteral("za422ridf"));
    setWindowTitle(QStringLiteral("Right Click to define keys "));

    Client = new QWidget(this);
    Client->setObjectName(QStringLiteral("Client"));
    auto *central = new QWidget(this);
    auto *margin = new QHBoxLayout(central);
    margin->setContentsMargins(borderWidth, borderWidth, borderWidth, borderWidth);
    margin->addWidget(Client);
    // The client has a fixed size and the keys and shapes are placed on it by absolute
    // coordinates, so only the margin layout around it can move.
    Client->setFixedSize(clientWidth, clientHeight);
    setCentralWidget(central);

    Shape1 = new TShape(Client);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setBrush(Qt::black);
    Shape1->setGeometry(511, 82, 200, 200);
    Shape2 = new TShape(Client);
    Shape2->setObjectName(QStringLiteral("Shape2"));
    // Shape2 keeps its default brush; setmachine and setmonitor show or hide it and move Shape1.
    Shape2->setGeometry(581, 87, 60, 65);

    shiftf = new QLabel(QStringLiteral("Shift"), Client);
    shiftf->setObjectName(QStringLiteral("shiftf"));
    shiftf->setAlignment(Qt::AlignCenter);
    shiftf->setGeometry(8, 176, 369, 17);
    shiftf->setAutoFillBackground(true);
    QPalette sp = shiftf->palette();
    sp.setColor(QPalette::Window, clYellow);
    sp.setColor(QPalette::WindowText, clNavy);
    shiftf->setPalette(sp);
    QFont sf(QStringLiteral("MS Sans Serif"));
    sf.setPixelSize(13);
    sf.setBold(true);
    shiftf->setFont(sf);
    // Hidden at start; setkbdval reads this visibility to choose between the shifted and the
    // unshifted user captions.
    shiftf->hide();

    buildkeys();

    StatusBar1 = new TStatusBar({50, 50, 550, 50}, Client);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setGeometry(0, 306, clientWidth, 21);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Only the interval is set here; the timer is not started.
    Timer1->setInterval(100);

    buildmenus();
    connectkeyediting();
    connectcommands();
    // FormCreate runs last because it goes through the keys, which buildkeys has already made.
    FormCreate();
}

Tza422ridf::~Tza422ridf()
{
    // The state can outlive this window when a caller supplies it, so the callbacks that capture
    // this window are removed.
    st.kbdsettings.OnTitle = nullptr;
    st.kbdsettings.OnCaption = nullptr;
    st.kbdsettings.OnIoError = nullptr;
}

void Tza422ridf::buildkeys()
{
    // Keys 0 to 9 form the red 65-pixel top row; keys 10 to 21 are the blue 75-pixel lower keys.
    for (int k = 0; k < 22; ++k) {
        auto *key = new TJyeButton(Client);
        const KeyPlace &p = keyplaces[std::size_t(k)];
        const bool top = k < 10;
        key->setObjectName(QStringLiteral("key%1").arg(k + 1));
        key->setGeometry(p.left, p.top, top ? 65 : 75, top ? 65 : 75);
        key->Tag = p.tag;
        key->setCaption(QStringLiteral("1"));
        key->setCornerStyle(jycRound);
        key->setCornerRadius(2);
        key->setRingWidth(4);   // not taken: the control keeps its ring of 1
        TJyColors c;
        // The same fill, ring and text colours for each of the four light states.
        for (int light = 0; light < 4; ++light) {
            c.SetIndexedColor(TJyColors::iFill_Off + light, top ? clRed : clBlue);
            c.SetIndexedColor(TJyColors::iRing_Off + light, clWhite);
            c.SetIndexedColor(TJyColors::iText_Off + light, clWhite);
        }
        key->setColors(c);
        QFont f(QStringLiteral("Tahoma"));
        f.setPixelSize(top ? 11 : 13);
        f.setBold(true);
        key->setFont(f);
        key->setFontColor(clWhite);
        key->setLit(true);
        key->setLitState(3);
        // Lets eventFilter see each key's ToolTip event and copy its tip into the status bar.
        key->installEventFilter(this);
        // The handler tells the function picker, through st.toprow, which row the key belongs to.
        if (top)
            key->OnRightClick = [this](TJyeButton *b) { key2RightClick(b); };
        else
            key->OnRightClick = [this](TJyeButton *b) { key10RightClick(b); };
        keys[std::size_t(k)] = key;
    }
    // Tab order: key10 down to key1, then key11 to key22.
    QWidget *prev = nullptr;
    // Each call links the widget after the one before it; the first call only records its widget.
    auto chain = [&prev](QWidget *w) {
        if (prev)
            QWidget::setTabOrder(prev, w);
        prev = w;
    };
    for (int k = 9; k >= 0; --k)
        chain(keys[std::size_t(k)]);
    for (int k = 10; k < 22; ++k)
        chain(keys[std::size_t(k)]);
}

void Tza422ridf::buildmenus()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    // The tag goes into the action's data; for the three Function items it is the keyboard type
    // that MonitorControl1Click reads.
    auto item = [this](QMenu *menu, const char *name, const QString &text, int tag = 0) {
        QAction *a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setData(tag);
        return a;
    };
    auto submenu = [](QMenu *parent, const char *name, const QString &text) {
        QMenu *m = parent->addMenu(text);
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };
    auto topmenu = [this](const char *name, const QString &text) {
        QMenu *m = MainMenu1->addMenu(text);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };

    File1 = topmenu("File1", QStringLiteral("&File"));
    Open1 = item(File1, "Open1", QStringLiteral("&Open"));
    Save1 = item(File1, "Save1", QStringLiteral("&Save"));
    SaveAs1 = item(File1, "SaveAs1", QStringLiteral("Save &As"));
    Export1 = item(File1, "Export1", QStringLiteral("Export JPEG"));
    mail1 = item(File1, "mail1", QStringLiteral("mail"));
    Close1 = item(File1, "Close1", QStringLiteral("Close"));

    Function1 = topmenu("Function1", QStringLiteral("F&unction"));
    FunctionGroup = new QActionGroup(this);
    FunctionGroup->setExclusive(true);
    mcnctrl = item(Function1, "mcnctrl", QStringLiteral("Machine Control"), 0);
    MonitorControl1 = item(Function1, "MonitorControl1", QStringLiteral("Monitor Control"), 1);
    // Its data is 0, so choosing it sets the machine type; setkbdtype then calls setmachine, which
    // checks Machine Control, and the exclusive group unchecks this item.
    NewApplication1 = item(Function1, "NewApplication1", QStringLiteral("Future Application"), 0);
    for (QAction *a : {mcnctrl, MonitorControl1, NewApplication1}) {
        a->setCheckable(true);
        FunctionGroup->addAction(a);
    }
    mcnctrl->setChecked(true);

    // A top-level menu-bar action, shown only while the monitor type is set.
    EditFormats1 = MainMenu1->addAction(QStringLiteral("Edit Monitor Formats"));
    EditFormats1->setObjectName(QStringLiteral("EditFormats1"));
    EditFormats1->setVisible(false);

    Upload1 = topmenu("Upload1", QStringLiteral("&Connect"));
    Download1 = item(Upload1, "Download1", QStringLiteral("Download"));
    Com1 = item(Upload1, "Com1", QStringLiteral("Com"));

    GPOSet1 = topmenu("GPOSet1", QStringLiteral("Set"));
    Cues2 = item(GPOSet1, "Cues2", QStringLiteral("Cues"), 2);
    Loops1 = item(GPOSet1, "Loops1", QStringLiteral("Loops"), 3);
    ZKQKMacro1 = submenu(GPOSet1, "ZKQKMacro1", QStringLiteral("ZK/QK Macro"));
    for (int i = 0; i < 8; ++i) {
        const QByteArray name = "Macro" + QByteArray(1, char('A' + i));
        // Items "A:" to "H:" named MacroA to MacroH with data 1 to 8; updmacrolable later replaces
        // their texts.
        Macro[std::size_t(i)] = item(ZKQKMacro1, name.constData(), QStringLiteral("%1:").arg(QChar('A' + i)), i + 1);
    }
    Downmacro = item(ZKQKMacro1, "Downmacro", QStringLiteral("Download"));
    GPO2 = item(GPOSet1, "GPO2", QStringLiteral("GPO"), 1);

    Option1 = topmenu("Option1", QStringLiteral("Option"));
    Showclip1 = item(Option1, "Showclip1", QStringLiteral("Display Clip Number"));
    Showclip1->setCheckable(true);

    Help1 = topmenu("Help1", QStringLiteral("&Help"));
    Manual1 = submenu(Help1, "Manual1", QStringLiteral("Tessel Manual"));
    English1 = item(Manual1, "English1", QStringLiteral("English"));
    French1 = item(Manual1, "French1", QStringLiteral("French"));
    HalvoManual1 = submenu(Help1, "HalvoManual1", QStringLiteral("Halvo Manual"));
    English2 = item(HalvoManual1, "English2", QStringLiteral("English"));
    French2 = item(HalvoManual1, "French2", QStringLiteral("French"));
    All1 = item(Help1, "All1", QStringLiteral("All manuals"));
    About1 = item(Help1, "About1", QStringLiteral("About"));
    OnlineSupport1 = item(Help1, "OnlineSupport1", QStringLiteral("Online Support"));

    connect(Open1, &QAction::triggered, this, [this] { Open1Click(); });
    connect(Save1, &QAction::triggered, this, [this] { Save1Click(); });
    connect(SaveAs1, &QAction::triggered, this, [this] { SaveAs1Click(); });
    connect(Close1, &QAction::triggered, this, [this] { Close1Click(); });
    for (QAction *a : {mcnctrl, MonitorControl1, NewApplication1})
        connect(a, &QAction::triggered, this, [this, a] { MonitorControl1Click(a); });
    connect(Download1, &QAction::triggered, this, [this] { Upload1Click(); });
    connect(Downmacro, &QAction::triggered, this, [this] { DownmacroClick(); });
}

// ---- creation, showing, closing --------------------------------------------------------------

void Tza422ridf::FormCreate()
{
    // Hints of the keys and menu items go to the status bar.
    for (TJyeButton *key : keys)
        key->setAttribute(Qt::WA_AlwaysShowToolTips);
    TKbdSettings &ks = st.kbdsettings;
    // These callbacks capture this window and are removed again in the destructor.
    ks.OnTitle = [](const QString &t) { SetApplicationTitle(t); };
    ks.OnCaption = [this](const QString &c) { setWindowTitle(c); };
    ks.OnIoError = [this](const QString &text) { report(text); };

    // With no SettingsFile, the program folder comes from the running executable; setProgdir gets
    // it with a trailing slash.
    const QString exe = SettingsFile ? SettingsFile->ExePath() : QCoreApplication::applicationFilePath();
    ks.setProgdir(QFileInfo(exe).absolutePath() + QLatin1Char('/'));
    SetApplicationTitle(QStringLiteral("Splash1a"));
    SetApplicationTitle(QStringLiteral("Splash1b"));
    SetApplicationTitle(QStringLiteral("Splash1c"));
    // Defaults come first so that readconfig overrides only what the configuration holds; the flag
    // is then cleared, because reading does not count as a change.
    ks.setdefaults();
    st.machinekbd.setdefaults();
    st.monitorkbd.setdefaults();
    SetApplicationTitle(QStringLiteral("Splash1f"));
    SetApplicationTitle(QStringLiteral("Splash1g ") + ks.configpath());
    ks.readconfig();
    SetApplicationTitle(QStringLiteral("Splash1h"));
    st.kbdchanged = false;
}

void Tza422ridf::FormShow()
{
    const TKbdSettings &ks = st.kbdsettings;
    // Shows the port number taken from the settings, e.g. "Com:2".
    showport(QStringLiteral("Com:%1").arg(ks.comnumber()));
    if (Downloadf)
        Downloadf->Setupcom();
    Showclip1->setChecked(ks.showclip());
    // A file error here is reported and ends the showing; the window opens all the same. A
    // record that is no regular file was reported when it was read: the showing goes on.
    if (!st.kbdsettings.saveconfig() && !st.kbdsettings.notregular())
        return;
    // openlast returns false when the last file failed to load; the macro captions and the
    // download log are then left as they are.
    if (!openlast())
        return;
    updmacrolable();
    // firstargument is the first command-line argument, and an empty one shows nothing.
    if (Downloadf && (firstargument == QLatin1String("d") || firstargument == QLatin1String("D")))
        Downloadf->Memo1->show();
}

void Tza422ridf::showEvent(QShowEvent *event)
{
    TJyForm::showEvent(event);
    // m_shown makes FormShow run only on the first showing, not when the window is shown again.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

bool Tza422ridf::FormClose()
{
    st.kbdsettings.saveconfig();   // an error is reported; the closing goes on
    if (!st.kbdchanged)
        return true;
    const int answer = jy::MessageBox(QStringLiteral("Layout/Data has changed, Save Changes?"),
                                      QStringLiteral("Save Changes?"), {}, jy::MB_YESNO);
    if (answer != jy::IDYES)
        return true;
    // Save1 is enabled only after a successful open and disabled again by a change of keyboard
    // type; in that case the answer goes to Save As.
    const TSave saved = Save1->isEnabled() ? Save1Click() : SaveAs1Click();
    // A save that failed keeps the window, so the changes are not lost; a cancelled
    // Save As closes, as the question offers no way back.
    return saved != TSave::Failed;
}

void Tza422ridf::closeEvent(QCloseEvent *event)
{
    if (!FormClose()) {
        event->ignore();
        return;
    }
    event->accept();
    if (OnClosed)
        QTimer::singleShot(0, this, [this] {
            if (OnClosed)
                OnClosed();
        });
}

void Tza422ridf::Close1Click() { close(); }

// ---- look and keys ---------------------------------------------------------------------------

void Tza422ridf::setkbdtype()
{
    // Any other type leaves the look as it was.
    switch (st.kbdsettings.kbdtype()) {
    case 0: setmachine(); break;
    case 1: setmonitor(); break;
    default: break;
    }
}

void Tza422ridf::setmachine()
{
    Shape2->show();
    Shape1->resize(200, 200);
    Shape1->move(510, 85);
    mcnctrl->setChecked(true);
    EditFormats1->setVisible(false);
}

void Tza422ridf::setmonitor()
{
    Shape2->hide();
    Shape1->resize(100, 100);
    Shape1->move(560, 135);
    MonitorControl1->setChecked(true);
    EditFormats1->setVisible(true);
}

void Tza422ridf::setkbdval()
{
    const int type = st.kbdsettings.kbdtype();
    if (SelFunctionF)
        SelFunctionF->listkind = type;
    if (type != 0 && type != 1)
        return;
    // The shift layer is whatever the banner currently shows.
    const bool shiftlayer = !shiftf->isHidden();
    for (int k = 0; k < 22; ++k) {
        TJyeButton *key = keys[std::size_t(k)];
        // Each key takes its code from the table of the current type, and the function picker then
        // relabels it.
        key->Tag = type == 0 ? st.machinekbd.keycode(k) : st.monitorkbd.keycode(k);
        if (SelFunctionF)
            SelFunctionF->setkeyfunction(key);
        // User-defined codes take their caption from the monitor table instead of the function
        // list.
        if (type == 1 && key->Tag >= TMonitorKbd::firstusercode && key->Tag <= TMonitorKbd::lastusercode)
            key->setCaption(st.monitorkbd.usercaption(key->Tag, shiftlayer));
    }
}

void Tza422ridf::updmacrolable()
{
    for (int i = 0; i < 8; ++i) {
        // A macro number of 0 means the slot is empty.
        const int number = st.machinekbd.macro(i);
        // For i = 2 and number 5, the caption reads "MC:" followed by macroname(5).
        const QString caption = QStringLiteral("M%1:").arg(QChar('A' + i)) + macroname(number);
        Macro[std::size_t(i)]->setText(menutext(caption));
        // Without a number the key shows its table caption "Macro A" .. again.
        const auto table = functiontable(st.kbdsettings.kbdtype());
        for (TJyeButton *key : keys)
            if (key->Tag == 248 + i && (number != 0 || !table.empty()))
                key->setCaption(number != 0 ? caption : keyfunction(table, key->Tag).captiontext());
    }
}

void Tza422ridf::MonitorControl1Click(QAction *Sender)
{
    if (!Sender)
        return;
    Sender->setChecked(true);
    TKbdSettings &ks = st.kbdsettings;
    // The item's data holds the type: 0 for Machine Control and Future Application, 1 for Monitor
    // Control.
    ks.setKbdtype(Sender->data().toInt());
    ks.saveconfig();   // an error is reported; the change goes on, so keys and image agree
    const int type = ks.kbdtype();
    if (SelFunctionF)
        SelFunctionF->listkind = type;
    for (int k = 0; k < 22; ++k) {
        TJyeButton *key = keys[std::size_t(k)];
        // A change of type replaces every key with that type's defaults; any other type gives code
        // 0.
        key->Tag = type == 0 ? machinedefaults[std::size_t(k)] : type == 1 ? monitordefaults[std::size_t(k)] : 0;
        if (SelFunctionF)
            SelFunctionF->setkeyfunction(key);
    }
    // The keys no longer match an opened file, so Save is greyed out and FormClose goes to Save
    // As.
    Save1->setEnabled(false);
    // Runs after the tags are set; setmachine or setmonitor redraws the shapes and checks the
    // matching item.
    setkbdtype();
}

// ---- key-definition files --------------------------------------------------------------------

void Tza422ridf::report(const QString &error) { jy::ShowMessage(error); }

std::array<int, 22> Tza422ridf::keycodes() const
{
    std::array<int, 22> codes{};
    for (std::size_t k = 0; k < 22; ++k)
        codes[k] = keys[k]->Tag;
    return codes;
}

// Calls the free function, which copies these codes into the state's image.
void Tza422ridf::updkbddta() { ::updkbddta(st, keycodes()); }

QString Tza422ridf::fileproblem(const QString &file) const
{
    // The file name and its folder must both fit the settings record; otherwise the too-long
    // message is returned, and the file itself is not examined.
    if (!TKbdSettings::fitspath(file) || !TKbdSettings::fitspath(folderof(file)))
        return toolongerror(file);
    return kbdfileproblem(file);
}

void Tza422ridf::Open1Click()
{
    if (st.kbdchanged) {
        const int answer = jy::MessageBox(QStringLiteral("Layout/Data has changed, Save Changes?"),
                                          QStringLiteral("Save Changes?"), {}, jy::MB_YESNO);
        // Changes that could not be saved are not dropped: the Open stops.
        if (answer == jy::IDYES && Save1Click() != TSave::Saved)
            return;
        st.kbdchanged = false;
    }
    jy::TFileDialogRequest rq;
    rq.title = QStringLiteral("Open key definition file");
    rq.initialDir = st.kbdsettings.lastdir();
    rq.filter = kbdfilter;
    const std::optional<QString> name = jy::GetFileName(rq, this);
    if (!name)
        return;
    // Stored as an absolute path, so that lastdir and curfile do not depend on the working folder.
    const QString file = QFileInfo(*name).absoluteFilePath();
    // Refused before anything changes: a name the record cannot hold whole, or one
    // that is no regular file.
    if (const QString problem = fileproblem(file); !problem.isEmpty()) {
        report(problem);
        return;
    }
    // The folder and file are recorded before loading; the configuration is written only when the
    // load succeeds.
    st.kbdsettings.setLastdir(folderof(file));
    st.kbdsettings.setCurfile(file);
    if (openlast())
        st.kbdsettings.saveconfig();
}

bool Tza422ridf::openlast()
{
    const QString file = st.kbdsettings.curfile();
    // Having no current file, or a file that no longer exists, counts as success, so FormShow goes
    // on.
    if (file.isEmpty() || !QFileInfo::exists(file))
        return true;
    setWindowTitle(QFileInfo(file).fileName());
    const TKbdFileLoad r = loadkbdfile(file, st.machinekbd, st.monitorkbd);
    if (!r.ok) {
        report(r.error);
        // A name that is no key-definition file at all does not stay the current file: nothing
        // of it was loaded, and Save could never write it.
        if (r.notregular) {
            st.kbdsettings.setCurfile(QString());
            setWindowTitle(QString());
        }
        return false;
    }
    // MonitorControl1Click first resets every key to the type's defaults and disables Save. Save
    // is re-enabled next, and setkbdval then puts the loaded codes on the keys, so the file's
    // values win.
    st.kbdsettings.setKbdtype(r.kbdtype);
    if (r.kbdtype == 0)
        MonitorControl1Click(mcnctrl);
    else if (r.kbdtype == 1)
        MonitorControl1Click(MonitorControl1);
    Save1->setEnabled(true);
    setkbdtype();
    setkbdval();
    return true;
}

bool Tza422ridf::writeimage(const QString &file)
{
    // Copies the present keys into the image first, so the file holds what is on screen.
    updkbddta();
    QString error;
    if (!savekbdfile(file, st.kbdsettings.kbdtype(), st.machinekbd, st.monitorkbd, &error)) {
        report(error);
        return false;
    }
    // Cleared only once the file has been written.
    st.kbdchanged = false;
    return true;
}

Tza422ridf::TSave Tza422ridf::Save1Click()
{
    const int type = st.kbdsettings.kbdtype();
    if (type != 0 && type != 1) {
        report(notypeerror);
        return TSave::Failed;
    }
    const QString file = st.kbdsettings.curfile();
    // With no current file, or one that has gone, Save becomes Save As.
    if (file.isEmpty() || !QFileInfo::exists(file))
        return SaveAs1Click();
    return writeimage(file) ? TSave::Saved : TSave::Failed;
}

Tza422ridf::TSave Tza422ridf::SaveAs1Click()
{
    const int type = st.kbdsettings.kbdtype();
    if (type != 0 && type != 1) {
        report(notypeerror);
        return TSave::Failed;
    }
    jy::TFileDialogRequest rq;
    rq.save = true;
    rq.initialDir = st.kbdsettings.lastdir();
    rq.filter = kbdfilter;
    rq.fileName = st.kbdsettings.curfile();
    QString name;
    // Asks again until a usable name is accepted or the dialog is cancelled.
    for (;;) {
        const std::optional<QString> chosen = jy::GetFileName(rq, this);
        if (!chosen)
            return TSave::Cancelled;
        name = QFileInfo(*chosen).absoluteFilePath();
        // "layout" becomes "layout.bin"; "layout." and "a.kbd" are kept as they are.
        if (QFileInfo(name).suffix().isEmpty() && !name.endsWith(QLatin1Char('.')))
            name += QStringLiteral(".bin");
        // A name that cannot be kept whole or is no regular file: said so, and chosen again.
        if (const QString problem = fileproblem(name); !problem.isEmpty()) {
            report(problem);
            continue;
        }
        // A new file needs no confirmation.
        if (!QFileInfo::exists(name))
            break;
        // Answering No opens the file dialog again.
        if (jy::MessageBox(QFileInfo(name).fileName() + QStringLiteral(" exists replace?"), QStringLiteral("Retry"),
                           {}, jy::MB_YESNO)
            == jy::IDYES)
            break;
    }
    // The new name becomes current before writing, so the next Save goes to it.
    st.kbdsettings.setLastdir(folderof(name));
    st.kbdsettings.setCurfile(name);
    // A settings record that cannot be rewritten is reported; the layout is saved all the same.
    st.kbdsettings.saveconfig();
    return writeimage(name) ? TSave::Saved : TSave::Failed;
}

// ---- right click: the key-function picker ---------------------------------------------------

void Tza422ridf::key2RightClick(TJyeButton *Sender)
{
    st.toprow = true;
    newrightclick(Sender);
}

void Tza422ridf::key10RightClick(TJyeButton *Sender)
{
    st.toprow = false;
    newrightclick(Sender);
}

void Tza422ridf::newrightclick(TJyeButton *key)
{
    if (!key || !SelFunctionF)
        return;
    const int type = st.kbdsettings.kbdtype();
    SelFunctionF->listkind = type;
    // Marked as changed before the picker opens, even if the same code is chosen again.
    st.kbdchanged = true;
    SelFunctionF->Tag = key->Tag;
    SelFunctionF->ShowModal();
    // The picker returns its choice through its Tag, which started as the key's code.
    key->Tag = SelFunctionF->Tag;
    SelFunctionF->setkeyfunction(key);
    if (type == 1 && key->Tag >= TMonitorKbd::firstusercode && key->Tag <= TMonitorKbd::lastusercode)
        key->setCaption(st.monitorkbd.usercaption(key->Tag, false));
}

// ---- the device link window ------------------------------------------------------------------

void Tza422ridf::Upload1Click()
{
    if (!Downloadf)
        return;
    // The image is brought up to date so the link window works on the present keys; the combo
    // index chosen differs between Download and the macro download.
    updkbddta();
    Downloadf->ComboBox1->setCurrentIndex(1);
    jy::ShowModal(*Downloadf);
}

void Tza422ridf::DownmacroClick()
{
    if (!Downloadf)
        return;
    updkbddta();
    Downloadf->ComboBox1->setCurrentIndex(8);
    jy::ShowModal(*Downloadf);
}

// ---- hints -----------------------------------------------------------------------------------

void Tza422ridf::displayhint(const QString &hint) { StatusBar1->panel(2)->setText(hint); }

void Tza422ridf::ApplicationEvents1ShowHint(const QString &hint) { StatusBar1->panel(2)->setText(hint); }

bool Tza422ridf::event(QEvent *event)
{
    // The hint of the control under the pointer (a key, a menu item).
    if (event->type() == QEvent::StatusTip)
        displayhint(static_cast<QStatusTipEvent *>(event)->tip());
    return TJyForm::event(event);
}

bool Tza422ridf::eventFilter(QObject *watched, QEvent *event)
{
    // Only widgets that installed this filter, the keys, report here, with their tooltip text as
    // the hint.
    if (event->type() == QEvent::ToolTip && watched->isWidgetType())
        ApplicationEvents1ShowHint(static_cast<QWidget *>(watched)->toolTip());
    return TJyForm::eventFilter(watched, event);
}
