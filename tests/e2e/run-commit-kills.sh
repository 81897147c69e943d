#!/bin/sh
# The long run of random kills inside commits (outside make test): a writer
# commits through the database and table components and is killed with
# SIGKILL at random moments, the given number of times (at least 300 by
# default) on an encrypted file and as many on a plain one. After every
# kill the file is opened with no repair: it must hold exactly the last
# acknowledged commit or the killed one whole, every index equal to the
# table scan, every BLOB value intact (e2e_commit_kills, CommitKills.cpp).
# After each reopen the journal the previous kill left is put back beside
# the file (a journal of an older state): it must never be applied.
# Prints the figures of each run; fails when any reopen held anything else
# or a journal put back was applied.
#
# Usage: run-commit-kills.sh <e2e_commit_kills executable> [kills] [seed]
# A Release build is fine:
#   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   cmake --build build/release --target e2e_commit_kills
#   tests/e2e/run-commit-kills.sh build/release/tests/e2e/e2e_commit_kills
# The files go to a private folder under TMPDIR (on a disk, where the
# commits' syncs cost what they cost the program).
set -u

helper=$1
kills=${2:-300}
seed=${3:-20261213}
[ -x "$helper" ] || { echo "run-commit-kills: no helper at $helper" >&2; exit 2; }

folder=$(mktemp -d "${TMPDIR:-/tmp}/commit-kills-XXXXXX") || exit 2
trap 'rm -rf "$folder"' EXIT
trap 'exit 130' INT TERM

status=0
for password in secret ""; do
  "$helper" "$folder" "$kills" "$password" "$seed" || status=1
done
exit $status
