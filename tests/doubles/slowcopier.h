#pragma once
// A file copier whose copies take time on a manual process clock: each copy is made by the
// real copier and moves the clock on by `msPerCopy`, as a copy onto a slow disk would take that
// long. Every copy it was asked for is recorded.

#include <QStringList>
#include <cstdint>

#include "doubles/manualclocks.h"
#include "platform/filecopier.h"

namespace vodrel {

class SlowFileCopier : public FileCopier {
public:
    SlowFileCopier(ManualProcessClock& clock, std::uint32_t msPerCopy)
        : clock_(clock), msPerCopy_(msPerCopy) {}

    bool Copy(const QString& from, const QString& to) const override {
        asked << to;
        clock_.Advance(msPerCopy_);
        return real_.Copy(from, to);
    }

    mutable QStringList asked;

private:
    ManualProcessClock& clock_;
    std::uint32_t msPerCopy_;
    SystemFileCopier real_;
};

}  // namespace vodrel
