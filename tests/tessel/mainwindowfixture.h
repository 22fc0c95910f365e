#pragma once
// The main window as the program creates it, over a real program folder, with the
// picker, the port chooser and the device link window beside it.

#include "testport.h"
#include "JyeButton.h"
#include "SelfunctionU.h"
#include "comnumberu.h"
#include "downloadu.h"
#include "kbdsim.h"
#include "programfolder.h"
#include "tesselprogram.h"
#include "waitfor.h"
#include "za422ridu.h"

#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <memory>

class MainWindowTest : public ::testing::Test {
protected:
    ProgramFolder folder;
    TesselState st;
    std::unique_ptr<TTesselProgram> prog;
    Tza422ridf *w = nullptr;
    TSelFunctionF *picker = nullptr;
    TComNumberF *chooser = nullptr;
    TDownloadf *link = nullptr;

    void TearDown() override { prog.reset(); }

    // Creates every window as the program's start-up does (no splash); `show` runs the
    // main window's first showing.
    void create(bool show = true)
    {
        prog = std::make_unique<TTesselProgram>(st);
        TTesselStartOptions o;
        o.splash = [] { return 1; };
        o.lockDir = folder.path("lock");
        o.exePath = folder.path("tessel");
        ASSERT_TRUE(prog->start({"tessel"}, o));
        w = prog->za422ridf.get();
        picker = prog->SelFunctionF;
        chooser = prog->ComNumberF;
        link = prog->Downloadf;
        if (show) {
            w->show();
            // Port 1 is the test process's own, which opens wherever a pty can be made; that is
            // not what is tested here.
            folder.messages.removeIf([](const TMessage &m) { return m.text == "Com Port Invalid"; });
        }
    }
    // The program with the keyboard simulator as port 1, in the machine-control look.
    void createOnKeyboard(TKbdSim &sim)
    {
        ASSERT_TRUE(sim.isOpen());
        qputenv("JY_COM1", sim.slavePath().toLocal8Bit());
        create();
        restoreport1();
        ASSERT_TRUE(link->link.portready);
        w->mcnctrl->trigger();
    }
    QStringList captions() const
    {
        QStringList c;
        for (TJyeButton *k : w->keys)
            c << k->Caption();
        return c;
    }
    QByteArray image(int type) const
    {
        return type == 0 ? QByteArray(reinterpret_cast<const char *>(st.machinekbd.bytes.data()), 484)
                         : QByteArray(reinterpret_cast<const char *>(st.monitorkbd.bytes.data()), 364);
    }
    // Ends the program's windows, as at its end.
    void end()
    {
        prog.reset();
        w = nullptr;
    }
    // A settings record naming a key-definition file that exists.
    void settingsWithFile(const QString &file, int kbdtype = 0)
    {
        TKbdSettings ks(folder.prog());
        ks.setCurfile(file);
        ks.setLastdir(folder.prog());
        ks.setKbdtype(kbdtype);
        ASSERT_TRUE(ks.saveconfig());
    }
};

