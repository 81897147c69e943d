#!/usr/bin/env bash
# Writes cmake/hot-code.order: the functions of our code that a fresh
# process runs when it opens a database and works in it, and that the
# program runs from its launch to its gadget on the screen, most widely
# run first. The optimised builds link them side by side at the front of
# the program's code (see CMakeLists.txt), so that a fresh process faults
# in a few stretches of its code instead of one for nearly every 64 KB of
# it: the system maps a file's pages a stretch at a time at a fault, and a
# fault costs far more than the instructions it brings in on a virtual
# machine. Only the speed of a fresh process depends on this list; a name
# that is no longer in the code is skipped by the linker, a function that
# is missing from it is linked after the listed ones, as before.
#
#   bench/order-hot-code.sh BUILD [ROWS]
#
# BUILD is a release build folder made with -DVOZ_BENCH=ON (its
# bench/bench_components_vs_sqlite and app/kovenal are run under
# callgrind); ROWS the rows of the benchmark's files (default 20,000).
# Run it again when the open, the query engine or the program's start-up
# has changed much, and commit the list it writes.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 BUILD [ROWS]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
rows=${2:-20000}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
bench="$build/bench/bench_components_vs_sqlite"
program="$build/app"
for need in "$bench" "$program/kovenal"; do
    [ -x "$need" ] || { echo "$0: no $need (build it first)" >&2; exit 2; }
done
command -v valgrind >/dev/null || { echo "$0: valgrind is needed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The benchmark's files, made once outside callgrind.
"$bench" --run-once=OpenQuery/plain --rows="$rows" --data="$work/data" >/dev/null

profile() {  # profile NAME COMMAND...
    valgrind --tool=callgrind --demangle=no --dump-instr=no --compress-strings=no \
        --callgrind-out-file="$work/$1.out" "${@:2}" >/dev/null 2>&1
}

workloads="OpenQuery InsertSql InsertTable LookupSql LookupTable OrderedSql DistinctSql RangeSql RangeTable
           GroupBy Join Committed ScanTable"
for w in $workloads; do
    for side in encrypted plain; do
        profile "$w-$side" "$bench" --run-once="$w/$side" --rows="$rows" --data="$work/data"
    done
done

# The program, from its launch to its gadget painted, on a fresh copy of
# its folder and a private home, as the start-up benchmark launches it.
home="$work/home"
mkdir -p "$home/config" "$home/runtime"
chmod 700 "$home/runtime"
for entry in "$program"/*; do
    base=$(basename "$entry")
    case "$base" in CMakeFiles|*_autogen|*.a|*.cmake|kovenal) continue ;; esac
    cp -r "$entry" "$home/"
done
(
    cd "$home"
    env -u DISPLAY HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/config" \
        KOVENAL_HOME="$home" KOVENAL_CLOCK="2024-03-20 10:00:00" KOVENAL_EXIT_WHEN_SHOWN=Toravelin \
        QT_QPA_PLATFORM=offscreen \
        valgrind --tool=callgrind --demangle=no --dump-instr=no --compress-strings=no \
        --callgrind-out-file="$work/program.out" "$program/kovenal" >/dev/null 2>&1
)

# Every function of the two executables that ran, with the number of runs
# that ran it; the most widely run first, then by name so that the list
# does not move from run to run. Functions of the system's libraries are
# not ours to place.
python3 - "$work" "$source_dir/cmake/hot-code.order" <<'EOF'
import collections, glob, os, re, sys
work, out = sys.argv[1], sys.argv[2]
ours = ("bench_components_vs_sqlite", "kovenal")
runs = collections.Counter()
for path in sorted(glob.glob(os.path.join(work, "*.out"))):
    seen, obj = set(), ""
    for line in open(path, errors="replace"):
        if line.startswith("ob="):
            obj = line[3:].strip()
        elif line.startswith("fn="):
            name = line[3:].strip()
            if os.path.basename(obj) in ours and re.match(r"^_Z|^[A-Za-z_][\w.]*$", name) and not name.startswith("0x"):
                seen.add(name)
    runs.update(seen)
names = sorted(runs, key=lambda n: (-runs[n], n))
with open(out, "w") as f:
    for n in names:
        f.write(n + "\n")
print(f"{len(names)} functions from {len(glob.glob(os.path.join(work, '*.out')))} runs written to {out}")
EOF
