#!/usr/bin/env bash
# Checks that every include under src/ runs down the layers:
#   platform, board, notation, eval, search, engine, frontend
# (a folder may include its own files and those of any folder before it).
set -euo pipefail
cd "$(dirname "$0")/.."
layers=(platform board notation eval search engine frontend)
rank() {
    local i
    for i in "${!layers[@]}"; do
        [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
    done
    echo -1
}
status=0
while IFS= read -r line; do
    file=${line%%:*}
    own=$(echo "$file" | cut -d/ -f2)
    included=$(echo "$line" | sed -E 's/.*#include "([a-z_]+)\/.*/\1/')
    own_rank=$(rank "$own")
    included_rank=$(rank "$included")
    if [ "$own_rank" -lt 0 ] || [ "$included_rank" -lt 0 ]; then
        echo "unknown layer: $line"
        status=1
    elif [ "$included_rank" -gt "$own_rank" ]; then
        echo "include runs up the layers: $line"
        status=1
    fi
done < <(grep -rnE '^#include "[a-z_]+/' src)
exit $status
