#pragma once
// A contact's name as the call log holds it: the line engine keeps at most 29 GBK bytes of the
// name (never splitting a character), and that is what goes into a call row's 姓名. Whatever
// looks for a contact's calls by name compares with the name cut the same way.

#include <QString>

#include "platform/textcodec.h"

namespace vodrel {

inline constexpr int kStoredCallerNameBytes = 29;

inline QString StoredCallerName(const QString& name) {
    return CutToGbkBytes(name, kStoredCallerNameBytes);
}

}  // namespace vodrel
