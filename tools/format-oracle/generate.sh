#!/bin/sh
# Regenerates the layout test data of pp-replay with OCaml's Format module
# (needs the `ocaml` toplevel): the random programs and their layouts, and
# the layouts of the hand-written programs in hand/*.in.
#
#   tools/format-oracle/generate.sh [COUNT [SEED]]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
data=$here/../../tests/support/data/format
count=${1:-400}
seed=${2:-2026}

rm -rf "$data/random"
mkdir -p "$data/random"
ocaml "$here/oracle.ml" gen "$data/random" "$count" "$seed"

for f in "$data"/hand/*.in; do
  ocaml "$here/oracle.ml" replay < "$f" > "${f%.in}.out"
done
