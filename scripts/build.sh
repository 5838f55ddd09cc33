#!/usr/bin/env bash
# Configures and builds into build/ (program folder: build/program/).
# VODREL_WARNINGS_AS_ERRORS=1 (set by CI) makes every compiler warning fail the build.
set -euo pipefail
cd "$(dirname "$0")/.."
werror=OFF
[ "${VODREL_WARNINGS_AS_ERRORS:-0}" = 1 ] && werror=ON
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_COMPILE_WARNING_AS_ERROR="$werror" >/dev/null
cmake --build build --parallel "$(nproc)"
