// tessel: the setup tool of the remote keyboard.

#include "tesselprogram.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return TesselMain(QApplication::arguments());
}
