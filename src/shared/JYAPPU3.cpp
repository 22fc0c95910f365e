#include "JYAPPU3.h"

#include <QCoreApplication>

#include <memory>

TJyApp3::TJyApp3(QWidget *parent) : TJyAppBase(parent) {}

int ShowSplash()
{
    auto form = std::make_unique<TJyApp3>();
    form->AutoContinue = true;
    const int result = form->exec();
    if (result != 1)
        QCoreApplication::quit();   // ends a running loop; the caller stops its start-up itself
    return result;
}
