#pragma once
// The start-up of the setup tool: one instance, the splash, every window once and in
// its order, then the message loop.

#include "tesselstate.h"

#include <QStringList>
#include <functional>
#include <memory>

#include "instancelock.h"

class QLockFile;
class TComNumberF;
class TDefFormat;
class TDownloadf;
class TGPOF;
class TKeypadF;
class TSelFormatF;
class TSelFunctionF;
class TSetgainF;
class Tloopf;
class TtcenterF;
class Tza422ridf;

struct TTesselStartOptions {
    // The splash; unset: the start-up splash, which waits three seconds. Anything but 1
    // ends the program.
    std::function<int()> splash;
    // Folder of the single-instance lock; empty: the user's runtime folder.
    QString lockDir;
    // The executable the settings files are named after and whose folder holds them;
    // empty: this program.
    QString exePath;
};

class TTesselProgram {
public:
    TTesselProgram();
    // Runs on a state object of the caller's (tests).
    explicit TTesselProgram(TesselState &external);
    ~TTesselProgram();

    // Runs the start-up up to the message loop. False: the program is to end now (a second
    // instance, Quit on the splash, a missing or foreign default settings file).
    bool start(const QStringList &arguments, const TTesselStartOptions &options = {});
    // Shows the main window and runs the message loop until it closes.
    int exec();

private:
    TesselState ownstate;

public:
    TesselState &state;
    std::unique_ptr<QLockFile> lock;
    // A stale lock that the folder keeps, held so that the next start sees this one running.
    jy::TKeptLock keptlock;

    // The windows in their order of creation; the main window owns the others.
    std::unique_ptr<Tza422ridf> za422ridf;
    TKeypadF *KeypadF = nullptr;
    TGPOF *GPOF = nullptr;
    TSelFunctionF *SelFunctionF = nullptr;
    TtcenterF *tcenterF = nullptr;
    Tloopf *loopf = nullptr;
    TDefFormat *DefFormat = nullptr;
    TComNumberF *ComNumberF = nullptr;
    TDownloadf *Downloadf = nullptr;
    TSetgainF *SetgainF = nullptr;
    TSelFormatF *SelFormatF = nullptr;
};

// The program's name and version, from its build.
void SetTesselVersion();

// What main() runs: start-up and message loop; the exit code.
int TesselMain(const QStringList &arguments, const TTesselStartOptions &options = {});
