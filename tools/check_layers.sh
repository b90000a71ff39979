#!/bin/bash
# Fails when a source file of the program includes a header of a folder above
# its own, or when system code includes the Linux host directly. The layers,
# bottom first; a folder may include its own layer and those below it.
set -euo pipefail
layers=(text platform console library midi notation app)
root=${1:-$(dirname "$0")/..}
cd "$root"

rank() {
    local i
    for i in "${!layers[@]}"; do
        if [[ ${layers[i]} == "$1" ]]; then
            echo "$i"
            return
        fi
    done
    echo -1
}

status=0
for folder in "${layers[@]}"; do
    own=$(rank "$folder")
    while IFS=: read -r file line text; do
        target=${text#*\"}
        target=${target%%\"*}
        used=$(rank "${target%%/*}")
        if ((used > own)); then
            echo "$file:$line: $folder includes $target from a layer above it" >&2
            status=1
        elif [[ $target == platform/linux/* && $file != platform/linux/* ]]; then
            echo "$file:$line: only the Linux host includes $target" >&2
            status=1
        fi
    done < <(grep -rn --include='*.h' --include='*.cpp' '^#include "' "$folder" || true)
done
if ((status == 0)); then
    echo "layers one way: ${layers[*]}"
fi
exit "$status"
