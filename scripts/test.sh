#!/usr/bin/env bash
# Sets up and runs every test: the normal build, then the same tests built with
# AddressSanitizer and UndefinedBehaviorSanitizer (a leak counts as a failure).
#
# The real-window tier (the tests labelled xvfb) must run here: ctest counts a skipped test as
# passed, so without this check a missing or broken Xvfb would pass unseen. Running ctest by
# hand still lets that tier skip.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# The tests' programs meet on a desktop of their own (a fresh directory, mode 0700), never on the
# user's, whose windows and registered names they would otherwise see and leave behind.
QUORVEL_DESKTOP=$(mktemp -d)
export QUORVEL_DESKTOP
trap 'rm -rf "$QUORVEL_DESKTOP"' EXIT

# Fails unless the build has X tests and none of them was skipped in the run whose JUnit report
# is given.
require_x_tier() {
  local build=$1 report=$2
  local x_tests skipped missed=()
  x_tests=$(ctest --test-dir "$build" -N -L xvfb | sed -n 's/^ *Test *#[0-9]*: //p')
  if [ -z "$x_tests" ]; then
    echo "FAILED: $build has no tests labelled xvfb: the real-window tier is missing"
    return 1
  fi
  # A skipped test is a <testcase name="..."> holding a <skipped> element.
  skipped=$(awk '/<testcase /{match($0, /name="[^"]*"/); name = substr($0, RSTART + 6, RLENGTH - 7)}
                 /<skipped/{print name}' "$report")
  while IFS= read -r t; do
    if [ -n "$t" ] && grep -qxF -- "$t" <<<"$skipped"; then missed+=("$t"); fi
  done <<<"$x_tests"
  if ((${#missed[@]})); then
    echo "FAILED: the real-window tier did not run; skipped: ${missed[*]}"
    awk '/<skipped/,/<\/system-out>/' "$report" | grep -o 'SKIPPED:.*' | sort -u || true
    return 1
  fi
}

bash scripts/setup.sh build
echo "== tests"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 120 --output-junit "$PWD/build/ctest-junit.xml"
require_x_tier build "$PWD/build/ctest-junit.xml"

bash scripts/setup.sh build-asan -DQUORVEL_SANITIZE=ON -DQUORVEL_BUILD_BENCH=OFF
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions='$PWD/tests/lsan.supp'" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 300 \
  --output-junit "$PWD/build-asan/ctest-junit.xml"
require_x_tier build-asan "$PWD/build-asan/ctest-junit.xml"
