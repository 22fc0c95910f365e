#pragma once
// A tape or disk machine as a machine-control command reaches it: every valid
// frame is kept and answered with ACK (10 01 11), or with NAK when told to.

#include "ptydevice.h"

#include <QList>

class TMcnSim : public TPtyDevice {
    Q_OBJECT
public:
    using TPtyDevice::TPtyDevice;

    QList<QByteArray> frames; // every valid frame received, checksum included
    bool refuse = false;      // answer NAK (11 12 reason) instead

protected:
    void received(const QByteArray &bytes) override;

private:
    TFrameCollector collector;
};
