#!/usr/bin/env bash
# Sets up and runs every test: the normal build, then the same tests built with
# AddressSanitizer and UndefinedBehaviorSanitizer (a leak counts as a failure).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/setup.sh build
echo "== tests"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 120

bash scripts/setup.sh build-asan -DQUORVEL_SANITIZE=ON -DQUORVEL_BUILD_BENCH=OFF
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions='$PWD/tests/lsan.supp'" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 300
