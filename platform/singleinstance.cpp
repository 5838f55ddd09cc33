#include "platform/singleinstance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

namespace vodrel {

QString SingleInstance::DefaultLockPath() {
    // The runtime folder is per user and emptied at log-out, like the session's named objects.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!dir.isEmpty())
        return dir + QStringLiteral("/vodrel-RunOnlyOneInstance.lock");
    // The shared temporary folder: the user's id keeps the lock per user there too.
    return QDir::tempPath() + QStringLiteral("/vodrel-RunOnlyOneInstance-%1.lock").arg(getuid());
}

SingleInstance::SingleInstance(QString lockPath)
    : path_(std::move(lockPath)), lock_(std::make_unique<QLockFile>(path_)) {
    // No age limit: a lock counts as stale only when the process that wrote it is gone, so a
    // copy that crashed never blocks the next start, and a long-running copy is never robbed.
    lock_->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::TryAcquire() {
    if (lock_->isLocked())
        return true;
    return lock_->tryLock(0);
}

bool SingleInstance::Held() const {
    return lock_->isLocked();
}

}  // namespace vodrel
