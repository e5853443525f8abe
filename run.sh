#!/usr/bin/env bash
# Builds Vardel (Release) and starts it; arguments go to the engine, e.g.
#   ./run.sh -xboard -log
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
ninja -C build vardel >&2
exec ./build/vardel "$@"
