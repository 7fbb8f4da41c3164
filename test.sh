#!/usr/bin/env bash
# Sets up what is missing, builds both programs, and runs every test of the x64 build under Wine and Xvfb
# in a throwaway Wine prefix inside the build tree.
#   ./test.sh                    everything (ends with CTest's summary line)
#   ./test.sh --only NAME [ARGS] build and run one test program, e.g. --only registry_tests --gtest_filter='*Path*'
#   ./test.sh --bench [NAME]     build and run the benchmark programs (bench/), never part of the normal run
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"

mode=all
only=
bench=
case "${1:-}" in
  --only) mode=only; only=${2:?test program name}; shift 2 ;;
  --bench) mode=bench; bench=${2:-}; shift $(( $# >= 2 ? 2 : 1 )) ;;
esac

./scripts/setup.sh
jobs=${KORVALITH_JOBS:-$(nproc)}  # fewer where several builds share the machine
# Tests must never reach beyond this machine: the programs are built as they ship, with no download
# address (a developer's own address in the CMake cache is cleared); the download tests serve their
# answers from loopback servers of their own.
test_url=""

configure() {  # configure ARCH [extra cmake args]
  local arch=$1; shift
  cmake -S . -B "build/$arch" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$arch.cmake" "$@" >/dev/null
}

configure x64 -DKORVALITH_DOCUMENTATION_URL="$test_url"
if [ "$mode" = all ]; then
  cmake --build build/x64 -j "$jobs"
  configure x86 -DKORVALITH_TESTS=OFF -DKORVALITH_DOCUMENTATION_URL="$test_url"
  cmake --build build/x86 -j "$jobs"
  test -f build/x86/bin/Korvalith.exe -a -f build/x86/bin/Korvalith.exe.debug -a -f build/x86/bin/x86/sqlite3.dll \
    -a -f build/x86/bin/registry-documentation.sqlite3
elif [ "$mode" = only ]; then
  cmake --build build/x64 -j "$jobs" --target "$only"
else
  cmake --build build/x64 -j "$jobs"
fi

export WINEPREFIX="$root/build/x64/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
export WINEARCH=win64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "test.sh: creating the Wine prefix"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
fi

# Drives of another Windows installation for the hive tests, filled by the tests: M: is searched, X: never is.
for letter in m x; do
  mkdir -p "$root/build/x64/fixture-drive-$letter"
  ln -sfn "$root/build/x64/fixture-drive-$letter" "$WINEPREFIX/dosdevices/$letter:"
done

xvfb_pid=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" >/dev/null 2>&1 || true
}
trap cleanup EXIT
# A display of our own for the window tests.
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb_pid <&3
read -r display <&3
export DISPLAY=":$display"
# One wineserver for the whole run: each program then starts in a fraction of a second.
wineserver -k >/dev/null 2>&1 || true  # one left over from an interrupted run
wineserver -p
wine cmd /c exit >/dev/null 2>&1 || true

case "$mode" in
  all)
    cd build/x64 && ctest --output-on-failure "$@"  # one program at a time: they share the registry settings
    ;;
  only)
    wine "build/x64/bin/$only.exe" "$@"
    ;;
  bench)
    for b in build/x64/bin/bench_*.exe; do
      [ -n "$bench" ] && [ "$(basename "$b" .exe)" != "bench_$bench" ] && continue
      echo "== $(basename "$b" .exe)"
      wine "$b" "$@"
    done
    ;;
esac
