// The downloader's start-up in a process of its own, with every dialog answered:
// prints each message box and each splash it would have shown, then quits at the
// splash, so that it never opens a window (or stays there, when told to).

#include <QApplication>
#include <QDialog>

#include "downloadstart.h"
#include "modal.h"
#include "probemain.h"
#include "zorozuraziu.h"

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    probestart();
    jy::ModalHook() = [](QDialog &d) {
        probesplash();
        d.done(2);
    };
    const int rc = DownloadStart({});
    std::fflush(stdout);
    return rc;
}
