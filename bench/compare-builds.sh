#!/usr/bin/env bash
# Old build against new build on one machine: runs each benchmark program
# of both builds in turn, N rounds (the order of the two swaps every round,
# so that a drift of the machine's load falls on both alike), then prints
# per benchmark the median real time of each build, their ratio new / old,
# and the same for the processor time (the cpu_ms counter where the program
# reports one, as the start-up does, else the benchmark's own CPU time).
#
#   bench/compare-builds.sh OLD_BUILD NEW_BUILD [ROUNDS]
#
# OLD_BUILD and NEW_BUILD are release build folders made with
# -DVOZ_BENCH=ON (the programs in <build>/bench/). The start-up benchmark
# of each side starts that side's own program (<build>/app/kovenal and its
# shipped database), not the one its build was configured with. ROUNDS defaults to 5.
# PROGRAMS names the programs (default: bench_month_fill bench_startup);
# BENCH_ARGS goes to every run (e.g. --benchmark_filter=OnOffscreen).
# Pin it as every measurement here: taskset -c 2-7 bench/compare-builds.sh ...
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: $0 OLD_BUILD NEW_BUILD [ROUNDS]" >&2
    exit 2
fi
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
rounds=${3:-5}
programs=${PROGRAMS:-"bench_month_fill bench_startup"}
read -r -a extra <<< "${BENCH_ARGS:-}"

for tool in jq awk; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is needed" >&2; exit 2; }
done
for build in "$old" "$new"; do
    for p in $programs; do
        [ -x "$build/bench/$p" ] || { echo "$0: no $build/bench/$p (build it first)" >&2; exit 2; }
    done
    [ -x "$build/app/kovenal" ] || { echo "$0: no $build/app/kovenal (build it first)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One line per benchmark of a run: side program name real_ms cpu_ms
results="$work/results"
: > "$results"

run() {  # side build program
    local out="$work/run.json"
    if ! VOZ_BENCH_PROGRAM_DIR="$2/app" "$2/bench/$3" --benchmark_format=json "${extra[@]}" > "$out" 2> "$work/stderr"; then
        echo "$0: $2/bench/$3 failed:" >&2
        tail -20 "$work/stderr" >&2
        exit 1
    fi
    jq -r --arg side "$1" --arg prog "$3" '
        def ms(t): t * ({"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1000}[.time_unit // "ns"]);
        .benchmarks[]
        | select((.error_occurred // false) | not)
        | select((.run_type // "iteration") == "iteration")
        | [$side, $prog, .name, ms(.real_time), (if has("cpu_ms") then .cpu_ms else ms(.cpu_time) end)]
        | map(tostring) | join(" ")' "$out" >> "$results"
}

for ((round = 1; round <= rounds; ++round)); do
    for p in $programs; do
        if ((round % 2)); then
            run old "$old" "$p"
            run new "$new" "$p"
        else
            run new "$new" "$p"
            run old "$old" "$p"
        fi
    done
    echo "round $round of $rounds done" >&2
done

echo "Old: $old"
echo "New: $new"
echo "Medians of $rounds alternating runs (ms); ratio new / old"
sort -k2,2 -k3,3 -s "$results" | awk '
    function median(list,   n, a, i, j, t) {
        n = split(list, a, " ")
        for (i = 2; i <= n; ++i) { t = a[i]; for (j = i - 1; j >= 1 && a[j] + 0 > t + 0; --j) a[j + 1] = a[j]; a[j + 1] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    {
        key = $2 " " $3
        if (!(key in seen)) { seen[key] = 1; order[++count] = key }
        real[$1, key] = real[$1, key] " " $4
        cpu[$1, key] = cpu[$1, key] " " $5
    }
    END {
        printf("%-56s %10s %10s %7s %10s %10s %7s\n", "program / benchmark", "old real", "new real", "ratio",
               "old cpu", "new cpu", "ratio")
        for (i = 1; i <= count; ++i) {
            key = order[i]
            if (!(("old", key) in real) || !(("new", key) in real)) continue
            oldReal = median(real["old", key]); newReal = median(real["new", key])
            oldCpu = median(cpu["old", key]); newCpu = median(cpu["new", key])
            split(key, k, " ")
            printf("%-56s %10.2f %10.2f %7.2f %10.2f %10.2f %7.2f\n", k[1] "/" k[2], oldReal, newReal,
                   (oldReal > 0 ? newReal / oldReal : 0), oldCpu, newCpu, (oldCpu > 0 ? newCpu / oldCpu : 0))
        }
    }'
