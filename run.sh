#!/usr/bin/env bash
# Sets up what is missing, builds, prepares the program folder and starts the program on the
# box simulator with demo calls.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh
PROGRAM=build/program
if [ ! -f "$PROGRAM/vodrel.mdb" ]; then
    "$PROGRAM/vodrel-mkdb" "$PROGRAM"
elif [ ! -e "$PROGRAM/vodrel.ini" ]; then
    # A folder made before the maker wrote settings gets the same default file.
    "$PROGRAM/vodrel-mkdb" --settings-only "$PROGRAM"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found. To run the program without one, start it under a virtual display:"
    echo "    xvfb-run -a ./run.sh"
    exit 1
fi
export PHBOX_SIM_DEMO="${PHBOX_SIM_DEMO:-1}"
exec "$PROGRAM/vodrel"
