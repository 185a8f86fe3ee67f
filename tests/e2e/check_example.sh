#!/usr/bin/env bash
# Checks a shipped example against its expected output:
#
#   check_example.sh TALLY EXPECTED_FILE
#
# EXPECTED_FILE is examples/MODEL.ANALYSIS.expected, run with "-analysis
# ANALYSIS" from the examples directory, or examples/MODEL.expected, run with
# the default analysis.
set -u
bin=$(realpath "$1")
expected=$(realpath "$2")
dir=$(dirname "$expected")
base=$(basename "$expected" .expected)
analysis=${base##*.}
model=${base%.*}
args=(-analysis "$analysis")
if [[ $analysis != reachability-* ]]; then
  model=$base
  args=()
fi
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
(cd "$dir" && exec -a tally "$bin" "${args[@]}" "$model") >"$actual"
status=$?
if [[ $status -ne 0 ]]; then
  echo "$model: exit status $status"
  exit 1
fi
if ! cmp -s "$expected" "$actual"; then
  diff -u "$expected" "$actual" | head -n 60
  exit 1
fi
