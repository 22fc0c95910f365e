#include <QApplication>

#include "downloadstart.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return DownloadStart(args);
}
