#!/usr/bin/env bash
# Sets up, builds the program and what it links (not the tests), and starts Quorvel.
set -euo pipefail
cd "$(dirname "$0")/.."
QUORVEL_TARGETS=Quorvel bash scripts/setup.sh build
exec build/app/Quorvel "$@"
