// The downloader's start-up in a process of its own, with every dialog answered:
// prints each message box and each splash it would have shown, then quits at the
// splash, so that it never opens a window (or stays there, when told to).

#include <QApplication>
#include <QDialog>

#include <cstdio>
#include <unistd.h>

#include "downloadstart.h"
#include "messages.h"
#include "modal.h"
#include "zorozuraziu.h"

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    jy::MessageBoxHook() = [](const QString &text, const QString &caption, const QString &, int) {
        std::printf("message|%s|%s\n", qPrintable(text), qPrintable(caption));
        return jy::IDOK;
    };
    // With DOWNLOAD_PROBE_HOLD set it stays at its splash, holding its lock, until killed.
    const bool hold = qEnvironmentVariableIsSet("DOWNLOAD_PROBE_HOLD");
    jy::ModalHook() = [hold](QDialog &d) {
        std::printf("splash\n");
        std::fflush(stdout);
        while (hold)
            ::pause();
        d.done(2);
    };
    const int rc = DownloadStart({});
    std::fflush(stdout);
    return rc;
}
