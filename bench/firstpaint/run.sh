#!/usr/bin/env bash
# Builds the program, the bare SDL2 window and the harness, then compares the two under a private
# Xvfb: bench/firstpaint/run.sh [-n RUNS] [-v]. BUILD_DIR picks the build tree (default build).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(( $(nproc) < 6 ? $(nproc) : 6 ))" --target Quorvel firstpaint firstpaint_bare firstpaint_probe >/dev/null
exec "$build/bench/firstpaint/firstpaint" "$@" "$build/bench/firstpaint/libfirstpaint_probe.so" \
  "$build/bench/firstpaint/firstpaint_bare" "$build/app/Quorvel"
