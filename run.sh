#!/usr/bin/env bash
# Sets up what is missing, builds the x64 program and starts it under Wine in your own prefix
# (WINEPREFIX, or ~/.wine): that registry is the one you browse.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"
./scripts/setup.sh
cmake -S . -B build/x64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x64.cmake \
  -UKORVALITH_DOCUMENTATION_URL >/dev/null
cmake --build build/x64 -j "${KORVALITH_JOBS:-$(nproc)}" --target Korvalith64
export WINEDEBUG=${WINEDEBUG:--all}
exec wine build/x64/bin/Korvalith64.exe "$@"
