#!/usr/bin/env bash
# Runs every file of a folder through tally-check (each domain, text and
# JSON, --invariants, a small and the default --depth) and through tally
# (both analyses), and lists each run that did not end with a verdict or a
# clear error: an exit status other than 0-3, a sanitizer report, an
# uncaught exception, a check that ended without a result, or no end within
# the hang guard.
#
#   tools/fuzz/run-hostile.sh BUILD_DIR FOLDER [JOBS]
#
# BUILD_DIR holds tally and tally-check (best a sanitizer build). The
# outputs of each run are kept in FOLDER/out/. QUICK=1 runs each file once
# through each program, with the defaults.
set -uo pipefail
build=$1
folder=$2
jobs=${3:-2}
guard=${HANG_GUARD:-1800}
out="$folder/out"
mkdir -p "$out"

one() {
  local build=$1 file=$2 out=$3 guard=$4 tool=$5
  shift 5
  local tag
  tag="$(basename "$file")$(printf '_%s' "$@" | tr -c 'A-Za-z0-9_.\n-' '_')"
  local status
  timeout "$guard" "$build/$tool" "$@" "$file" >"$out/$tag.out" 2>"$out/$tag.err"
  status=$?
  local why=""
  if [ "$status" = 124 ]; then why="no end within ${guard}s"
  elif [ "$status" -gt 3 ]; then why="exit status $status"
  elif grep -qE 'Sanitizer|runtime error|terminate called|ended without a result|Assertion|internal error' "$out/$tag.err" "$out/$tag.out"; then
    why="report in the output"
  fi
  if [ -n "$why" ]; then echo "FAIL $tool $* $file: $why"; else echo "ok $tool $* $file"; fi
}
export -f one

{
  for f in "$folder"/*; do
    [ -f "$f" ] || continue
    if [ "${QUICK:-0}" = 1 ]; then
      echo "$f tally-check --invariants"
      echo "$f tally -analysis reachability-dbm"
      continue
    fi
    for d in zones multisets octagons polyhedra; do
      echo "$f tally-check --domain $d --depth 3"
    done
    echo "$f tally-check --format json --invariants --depth 1"
    echo "$f tally-check --domain polyhedra --format json --invariants"
    echo "$f tally-check"
    case "$f" in
      *.fst|*.c)
        echo "$f tally -analysis reachability-dbm"
        echo "$f tally -analysis reachability-ms" ;;
    esac
  done
} | xargs -P "$jobs" -L 1 bash -c 'f=$0; tool=$1; shift; one "'"$build"'" "$f" "'"$out"'" "'"$guard"'" "$tool" "$@"'
