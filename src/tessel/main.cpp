// tessel: the setup tool of the remote keyboard.

#include "formfonts.h"
#include "tesselprogram.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    jy::InstallFormFaces();
    return TesselMain(QApplication::arguments());
}
