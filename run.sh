#!/usr/bin/env bash
# Builds Ksilon into build/ and starts it.
# Usage: ./run.sh [WORKING_DIRECTORY]   (default: the current directory)
# The working directory holds Ksilon.cfg, the translations and the Data folder.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
workdir="$(pwd)"
[ $# -ge 1 ] && workdir="$1"

source "$here/tools/packages.sh"
"$here/tools/ensure-packages.sh" "${BUILD_PACKAGES[@]}"

cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKSILON_BUILD_TESTS=OFF
cmake --build "$here/build"

mkdir -p "$workdir"
cd "$workdir"
# The program loads its translations from the working directory.
if [ "$(pwd -P)" != "$(cd "$here/build" && pwd -P)" ]; then
    cp -f "$here"/build/*.qm .
fi
exec "$here/build/Ksilon"
