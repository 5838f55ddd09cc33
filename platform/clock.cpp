/*
 * Blocks the calling thread only for positive pauses. Zero or negative values return at once.
 */
#include "platform/clock.h"

#include <QThread>

namespace vodrel {

void SystemPauser::Pause(int milliseconds) {
    if (milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

}  // namespace vodrel
