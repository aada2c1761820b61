#!/usr/bin/env bash
# Builds Vantreo and runs every test: C++ unit tests (also under ThreadSanitizer, and the
# core's cross-built for Windows under Wine), the page's tests, the end-to-end tests of the
# real program under Xvfb, and the Debian package (built, checked, installed, started and removed again).
# Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-deps test
jobs=$(nproc)

echo "==> Building with test hooks (debug) in build/test"
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DVANTREO_TEST_HOOKS=ON -DVANTREO_BUILD_BENCH=OFF >/dev/null
cmake --build build/test -j"$jobs"

echo "==> C++ unit tests"
ctest --test-dir build/test --output-on-failure -j"$jobs"

echo "==> C++ unit tests of the core under ThreadSanitizer (build/tsan)"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DVANTREO_TSAN=ON -DVANTREO_BUILD_PROGRAM=OFF -DVANTREO_BUILD_BENCH=OFF >/dev/null
cmake --build build/tsan -j"$jobs"
ctest --test-dir build/tsan --output-on-failure -j"$jobs"

echo "==> C++ unit tests of the core for Windows, cross-built with MinGW-w64 and run under Wine (build/windows)"
if scripts/ensure-deps windows; then
  scripts/windows-deps
  cmake --preset windows-cross >/dev/null
  cmake --build build/windows -j"$jobs"
  # The tests that need a display and two monitors run in their own stage below.
  ctest --test-dir build/windows --output-on-failure -j"$jobs" -LE windows-display
else
  echo "==> SKIPPED: the core's tests for Windows: MinGW-w64 or Wine cannot be installed on this machine"
fi

echo "==> The Windows program: vantreo.exe cross-built, its shell's tests and the missing-runtime check under Wine"
scripts/test-windows-program

echo "==> The Windows program file, the garage window on Windows and the installer, under Wine (scripts/test-windows-package)"
scripts/test-windows-package

echo "==> Page tests (Vitest)"
(cd frontend && npx vitest run)

echo "==> End-to-end tests of the real program (Xvfb + WebKitWebDriver)"
VANTREO_BIN="$PWD/build/test/src/shell/vantreo" e2e/run

echo "==> Debian package: build, check, install, start and remove it (scripts/test-package)"
scripts/test-package
