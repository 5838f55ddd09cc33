#pragma once
// A file copier that the test can make write short: it copies through the real one, then cuts
// `missing` bytes off the end of the copy and still reports success, as a disk that lost the
// tail of a write would. Every copy it was asked for is recorded.

#include <QFile>
#include <QStringList>
#include <algorithm>

#include "platform/filecopier.h"

namespace vodrel {

class ShortFileCopier : public FileCopier {
public:
    bool Copy(const QString& from, const QString& to) const override {
        asked << to;
        if (!real_.Copy(from, to)) {
            return false;
        }
        if (missing > 0) {
            QFile copy(to);
            copy.resize(std::max<qint64>(0, copy.size() - missing));
        }
        return true;
    }

    qint64 missing = 0;  // bytes left out of every copy
    mutable QStringList asked;

private:
    SystemFileCopier real_;
};

}  // namespace vodrel
