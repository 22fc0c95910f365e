/*
 * Creates the application, installs the form faces, then runs DownloadStart with the arguments
 * after the program name.
 */
#include <QApplication>

#include "downloadstart.h"
#include "formfonts.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    jy::InstallFormFaces();
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return DownloadStart(args);
}
