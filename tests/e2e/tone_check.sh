# Sourced by the tests that check square-wave tones in a WAV file. The caller
# has $tones (the wav_tones analyser), $tmp (a scratch folder) and fail.
# shellcheck shell=bash disable=SC2154

# check_tones NAME WAV "HZ HZ ..." MS: after the leading silence the file holds
# exactly these tones, each MS +-1 ms long and within 1 Hz, with no silence
# longer than 1 ms between them (a shorter one inside a tone counts as tone).
check_tones() {
    local name=$1 wav=$2 want=$3 ms=$4 report
    "$tones" "$wav" >"$tmp/tones.txt" || { fail "$name: wav_tones cannot read $wav"; return; }
    report=$(awk -v want="$want" -v ms="$ms" '
        {
            # Pieces of one pitch, side by side or split by at most 1 ms of
            # silence (a block a starved sound server dropped), are one tone:
            # this tune never repeats a pitch.
            if (m >= 1 && hz[m] > 0 && $3 > 0 && (hz[m] - $3) ^ 2 <= 1) { len[m] += $2; next }
            if (m >= 2 && hz[m] == 0 && len[m] <= 1 && $3 > 0 && (hz[m - 1] - $3) ^ 2 <= 1) {
                m--; len[m] += len[m + 1] + $2; next
            }
            m++; start[m] = $1; len[m] = $2; hz[m] = $3
        }
        END {
            n = split(want, f, " "); first = 1; last = m
            if (hz[first] == 0) first++
            if (last >= first && hz[last] == 0) last--
            k = 0
            for (i = first; i <= last; i++) {
                if (hz[i] == 0) {
                    if (len[i] > 1) printf "gap of %.3f ms at %.3f ms\n", len[i], start[i]
                    continue
                }
                k++
                if (k > n) { printf "extra tone at %.3f ms\n", start[i]; continue }
                d = len[i] - ms; if (d < 0) d = -d
                if (d > 1) printf "tone %d lasts %.3f ms, not %d\n", k, len[i], ms
                d = hz[i] - f[k]; if (d < 0) d = -d
                if (d > 1) printf "tone %d is %.2f Hz, not %d\n", k, hz[i], f[k]
            }
            if (k < n) printf "only %d of %d tones\n", k, n
        }' "$tmp/tones.txt")
    if [ -n "$report" ]; then
        fail "$name:"$'\n'"$report"$'\n'"segments (start ms, length ms, Hz):"$'\n'"$(cat "$tmp/tones.txt")"
    fi
}
