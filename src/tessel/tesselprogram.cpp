/*
 * Runs the start-up of the setup tool in a fixed order. It takes the single-instance lock, shows
 * the splash, and creates the main window on the shared state. It then creates the other windows
 * as children of that window and wires their pointers and callbacks into one another. start()
 * returns false at each point where the program must end before the message loop; exec() shows the
 * main window and runs the Qt event loop. TesselMain joins the two and returns 0 when start-up
 * stops. The SetApplicationTitle calls label each stage of the start-up with a "Splash" text.
 */
#include "tesselprogram.h"

#include "JYAPPU3.h"
#include "JyAppU.h"
#include "JyIniFile.h"
#include "JySettings.h"
#include "KeypadU.h"
#include "SelfunctionU.h"
#include "SetgainU.h"
#include "comnumberu.h"
#include "defformatu.h"
#include "downloadu.h"
#include "gpou.h"
#include "instancelock.h"
#include "loopu.h"
#include "messages.h"
#include "selformatU.h"
#include "tcenteru.h"
#include "za422ridu.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

void SetTesselVersion()
{
    JySetCompiledVersion(QStringLiteral(TESSEL_PRODUCT_NAME), QStringLiteral(TESSEL_FILE_VERSION));
}

// ownstate is declared before state, so it is constructed by the time the reference is bound to
// it.
TTesselProgram::TTesselProgram() : state(ownstate) {}

TTesselProgram::TTesselProgram(TesselState &external) : state(external) {}

// The main window's destructor clears the callbacks it placed on state.kbdsettings, so it must run
// while the state still exists.
TTesselProgram::~TTesselProgram()
{
    // The windows go before the state they refer to.
    za422ridf.reset();
}

bool TTesselProgram::start(const QStringList &arguments, const TTesselStartOptions &options)
{
    // One instance: the lock is held until the process ends.
    QString dir = options.lockDir;
    // Lock folder, in order of choice: the caller's folder, the user's runtime folder, then the
    // temporary folder; mkpath makes sure it exists before the lock file is created there.
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    const QString lockpath = QDir(dir).filePath(QStringLiteral("tessel"));
    lock = std::make_unique<QLockFile>(lockpath);
    // Only a lock actually taken is kept. Any other outcome drops the QLockFile, and only Held
    // stops the start-up.
    const jy::TLockTake taken = jy::takelock(*lock, keptlock);
    if (taken != jy::TLockTake::Taken)
        lock.reset();
    // A folder that cannot take the lock file does not keep the program from running.
    if (taken == jy::TLockTake::Held) {
        jy::MessageBox(QStringLiteral("The Tessel driver is already running."), QStringLiteral("TESSEL"));
        return false;
    }

    SetTesselVersion();
    SetApplicationTitle(QStringLiteral("Splash"));
    // A test can supply its own splash through options.splash; otherwise ShowSplash runs.
    const int splash = options.splash ? options.splash() : ShowSplash();
    if (splash != 1)
        return false;
    SetApplicationTitle(QStringLiteral("Splash1"));

    // Set before the main window is built, since its construction reads the settings; the
    // terminate flag is reset so that a request raised during that construction can be detected
    // just below.
    SettingsExePath() = options.exePath;
    JyTerminateRequested() = false;
    try {
        za422ridf.reset(JyCreateForm<Tza422ridf>(state));
    } catch (const EIniFileException &e) {
        JyShowException(e.Text);
        return false;
    }
    if (JyTerminateRequested())
        return false;
    Tza422ridf *main = za422ridf.get();
    // value(1) is empty when there is no argument; "d" or "D" makes the main window's first
    // showing open the download log.
    main->firstargument = arguments.value(1);

    // Each window gets the main window as parent. ComNumberF comes before Downloadf and DefFormat
    // before SelFormatF, since those constructors take references to them.
    KeypadF = new TKeypadF(main);
    GPOF = new TGPOF(state, main);
    SetApplicationTitle(QStringLiteral("Splash2"));
    SelFunctionF = new TSelFunctionF(state, main);
    SetApplicationTitle(QStringLiteral("Splash3"));
    tcenterF = new TtcenterF(main);
    SetApplicationTitle(QStringLiteral("Splash4"));
    loopf = new Tloopf(main);
    SetApplicationTitle(QStringLiteral("Splash5"));
    DefFormat = new TDefFormat(state, main);
    SetApplicationTitle(QStringLiteral("Splash6"));
    ComNumberF = new TComNumberF(main);
    SetApplicationTitle(QStringLiteral("Splash7"));
    Downloadf = new TDownloadf(state, *ComNumberF, main);
    SetApplicationTitle(QStringLiteral("Splash8"));
    SetgainF = new TSetgainF(main);
    SetApplicationTitle(QStringLiteral("Splash9"));
    SelFormatF = new TSelFormatF(state, *DefFormat, main);

    // Cross-links that the constructors do not take: the format editor reaches the gain window,
    // and GPO reaches the link window and the main window's file commands.
    DefFormat->SetgainF = SetgainF;
    GPOF->Downloadf = Downloadf;
    GPOF->mainOpen1Click = [main] { main->Open1Click(); };
    GPOF->mainSave1Click = [main] { main->Save1Click(); };
    GPOF->mainSaveAs1Click = [main] { main->SaveAs1Click(); };
    GPOF->mainupdkbddta = [main] { main->updkbddta(); };
    // The format editor's OK redraws the keys; the keys' own edits go into the image first.
    DefFormat->OnFormatStored = [main] {
        main->updkbddta();
        main->setkbdval();
    };
    main->SelFunctionF = SelFunctionF;
    main->Downloadf = Downloadf;
    main->GPOF = GPOF;
    main->tcenterF = tcenterF;
    main->loopf = loopf;
    main->DefFormat = DefFormat;
    main->SetgainF = SetgainF;
    main->SelFormatF = SelFormatF;
    main->ComNumberF = ComNumberF;
    // After the function picker relabels a key, the macro captions are redrawn, and a key block
    // read from the device is copied onto the keys.
    SelFunctionF->OnDressed = [main](TJyeButton *) { main->updmacrolable(); };
    Downloadf->OnKeyblockRead = [main] { main->setkbdval(); };
    Downloadf->OnPortShown = [main](const QString &name) { main->showport(name); };
    // Closing the main window ends the event loop; closeEvent delays this call until its own
    // handling is finished.
    main->OnClosed = [] { QCoreApplication::quit(); };

    SetApplicationTitle(QStringLiteral("Splash10"));
    SetApplicationTitle(QStringLiteral("Splash11"));
    return true;
}

int TTesselProgram::exec()
{
    // The first show triggers the main window's one-time FormShow, which opens the last file.
    za422ridf->show();
    return QApplication::exec();
}

int TesselMain(const QStringList &arguments, const TTesselStartOptions &options)
{
    TTesselProgram program;
    if (!program.start(arguments, options))
        return 0;
    return program.exec();
}
