#!/bin/sh
# Serves the built page: scripts/serve-web.sh DIR [PORT] (default 8080).
# Sends Cross-Origin-Opener-Policy and Cross-Origin-Embedder-Policy, so the engine may use
# several threads; VARDEL_SERVE_PLAIN=1 serves without them (one thread).
set -eu
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 DIR [PORT]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")/.." && pwd)
exec node "$here/web/server/serve.mjs" "$@"
