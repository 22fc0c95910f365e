// A program of its own that hands one message to the mail program on PATH and ends the
// way the programs end: the application object goes as main returns. Prints the result
// and the reason of a failed hand-over.

#include "mapi.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    jy::MapiRecipDesc to;
    to.ulRecipClass = jy::MAPI_TO;
    to.lpszName = to.lpszAddress = "support@example.com";
    jy::MapiMessage message;
    message.lpszSubject = "tessel";
    message.nRecipCount = 1;
    message.lpRecips = &to;
    const jy::ULONG result = jy::MAPISendMail(0, 0, &message, jy::MAPI_LOGON_UI | jy::MAPI_DIALOG, 0);
    std::printf("%u|%s\n", unsigned(result), qPrintable(jy::MapiSendFailure()));
    std::fflush(stdout);
    return 0;
}
