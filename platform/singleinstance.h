#pragma once
// The single-instance rule: a named lock held for the life of the process. It is a per-user
// lock file, so a lock left by a crashed copy does not block the next start.

#include <QString>
#include <memory>

class QLockFile;

namespace vodrel {

class SingleInstance {
public:
    // The lock named "RunOnlyOneInstance" in the user's runtime or temporary folder.
    static QString DefaultLockPath();

    explicit SingleInstance(QString lockPath = DefaultLockPath());
    ~SingleInstance();
    // True when this process now holds the lock; false when another running copy holds it.
    bool TryAcquire();
    bool Held() const;

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace vodrel
