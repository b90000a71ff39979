#!/usr/bin/env bash
# Fails when a tracked file names a path outside the checkout: an absolute
# path under a folder where other checkouts and users' files live, or a
# relative path that climbs above the repository from the file's own folder.
# System locations (/usr, /dev, /proc, /tmp ...) are the host's, not files
# beside the checkout, and may be named.
#   .ci/stands_alone.sh     (from anywhere inside the checkout)
set -euo pipefail
cd "$(git rev-parse --show-toplevel)"

outside=$(git grep -nIE '(^|[^[:alnum:]_.-])/(work|home|root|Users|mnt|media|srv|opt)(/|$)' -- . || true)

# ".." segments in a row, not part of a longer run of dots; more of them than
# the file's folder is deep leaves the checkout.
climbing=$(git grep -nIoE '(^|[^.[:alnum:]_])(\.\./)*\.\.([^.[:alnum:]_]|$)' -- . |
    awk -F: '{
        file = $1; match_text = substr($0, length($1) + length($2) + 3)
        depth = gsub(/\//, "/", file)
        up = gsub(/\.\./, "..", match_text)
        if (up > depth) print
    }' || true)

if [ -n "$outside$climbing" ]; then
    echo "Paths outside the checkout:" >&2
    printf '%s\n' "$outside" "$climbing" | sed '/^$/d' >&2
    exit 1
fi
echo "stands_alone: no path outside the checkout"
