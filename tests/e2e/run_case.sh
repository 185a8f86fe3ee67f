#!/usr/bin/env bash
# Runs one end-to-end case and compares its outputs with the expected ones.
#
#   run_case.sh TALLY CASE_DIR
#
# A case directory holds:
#   cmd        the arguments, one per line (an empty line is an empty
#              argument; an empty file means no argument at all)
#   stdout     expected standard output, byte for byte (absent: empty)
#   stderr     expected standard error, byte for byte (absent: empty)
#   status     expected exit status (absent: 0)
#   stdout_to  optional: a path that standard output is sent to instead of
#              being compared (for example a full device)
#   mask_time  optional: the processor time of the statistics ("time = ...")
#              is replaced by "time = *" before comparing
#   dot        optional: standard output must be accepted by Graphviz's dot
# and any input files the arguments name. The program runs in the case
# directory under the program name "tally", so outputs do not depend on
# where the binary was built.
set -u

if [[ $# -ne 2 ]]; then
  echo "usage: $0 TALLY CASE_DIR" >&2
  exit 2
fi
bin=$(realpath "$1")
case_dir=$(realpath "$2")
name=$(basename "$case_dir")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

args=()
if [[ -s $case_dir/cmd ]]; then
  mapfile -t args <"$case_dir/cmd"
fi

target=$work/stdout
compare_stdout=1
if [[ -f $case_dir/stdout_to ]]; then
  target=$(head -n 1 "$case_dir/stdout_to")
  compare_stdout=0
fi

(cd "$case_dir" && exec -a tally "$bin" "${args[@]}") >"$target" 2>"$work/stderr"
status=$?

expected_status=0
if [[ -f $case_dir/status ]]; then
  expected_status=$(tr -d '[:space:]' <"$case_dir/status")
fi

ok=1
check() {  # check STREAM ACTUAL
  local expected=$case_dir/$1
  if [[ ! -f $expected ]]; then
    expected=/dev/null
  fi
  if ! cmp -s "$expected" "$2"; then
    echo "$name: $1 differs (expected, actual):"
    diff -u "$expected" "$2" | head -n 60
    ok=0
  fi
}
if [[ -f $case_dir/mask_time ]]; then
  sed -i -E 's/^  time = [0-9]+\.[0-9]{6}$/  time = */' "$work/stdout"
fi
if [[ -f $case_dir/dot ]]; then
  if ! dot -Tcanon "$work/stdout" >/dev/null 2>"$work/dot_errors"; then
    echo "$name: dot rejects the output:"
    cat "$work/dot_errors"
    ok=0
  fi
fi
if [[ $compare_stdout -eq 1 ]]; then
  check stdout "$work/stdout"
fi
check stderr "$work/stderr"
if [[ $status != "$expected_status" ]]; then
  echo "$name: exit status $status, expected $expected_status"
  ok=0
fi
[[ $ok -eq 1 ]]
