/*
 * Every complete frame is logged, then answered once: NAK while refuse is set, ACK otherwise.
 */
#include "mcnsim.h"

void TMcnSim::received(const QByteArray &bytes)
{
    for (const QByteArray &frame : collector.feed(bytes)) {
        frames << frame;
        if (refuse)
            send({0x11, 0x12, 0x01, 0x24}); // undefined command
        else
            send({0x10, 0x01, 0x11});
    }
}
