#!/usr/bin/env bash
# Records a new end-to-end case from the current build's behaviour:
#
#   tools/make-e2e-case.sh NAME MODEL_FILE [ARGS...]
#
# copies MODEL_FILE into tests/e2e/cases/NAME/, writes the arguments (ARGS
# then the model's file name) to cmd and the outputs and status the build
# gives. Review the recorded outputs by hand before committing them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=$1
model=$2
shift 2
dir=$root/tests/e2e/cases/$name
mkdir -p "$dir"
cp "$model" "$dir/"
base=$(basename "$model")
{ for a in "$@"; do printf '%s\n' "$a"; done; printf '%s\n' "$base"; } >"$dir/cmd"
set +e
(cd "$dir" && exec -a tally "$root/build/tally" "$@" "$base") >"$dir/stdout" 2>"$dir/stderr"
status=$?
set -e
[[ -s $dir/stdout ]] || rm -f "$dir/stdout"
[[ -s $dir/stderr ]] || rm -f "$dir/stderr"
if [[ $status -ne 0 ]]; then echo "$status" >"$dir/status"; fi
echo "recorded $name (status $status)"
