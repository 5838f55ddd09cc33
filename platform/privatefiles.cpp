/*
 * Reads the mask by setting it, then sets it with 077 added.
 */
#include "platform/privatefiles.h"

#include <sys/stat.h>

namespace vodrel {

void KeepNewFilesPrivate() {
    const mode_t previous = ::umask(0077);
    ::umask(previous | 0077);
}

}  // namespace vodrel
