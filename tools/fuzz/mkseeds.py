#!/usr/bin/env python3
"""Writes libFuzzer seeds: each file of the given folders (up to 8 KiB)
behind random settings bytes, from a fixed seed.

    tools/fuzz/mkseeds.py OUT COPIES EXT[,EXT...] FOLDER...

e.g.  tools/fuzz/mkseeds.py seeds-fast 2 .fst examples tests CORPUS/fast-published
      tools/fuzz/mkseeds.py seeds-c 4 .c,.i examples tests/verify/c_tasks
"""
import hashlib
import os
import random
import sys


def collect(folders, exts, limit=8192):
    out = []
    for folder in folders:
        for root, _, files in os.walk(folder):
            for f in files:
                path = os.path.join(root, f)
                if any(f.endswith(e) for e in exts) and os.path.getsize(path) <= limit:
                    out.append(path)
    return sorted(set(out))


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    out, copies, exts, folders = sys.argv[1], int(sys.argv[2]), sys.argv[3].split(","), sys.argv[4:]
    rng = random.Random(1)
    os.makedirs(out, exist_ok=True)
    n = 0
    for path in collect(folders, exts):
        data = open(path, "rb").read()
        for _ in range(copies):
            blob = bytes([rng.randrange(256)]) + data
            with open(os.path.join(out, hashlib.sha1(blob).hexdigest()), "wb") as f:
                f.write(blob)
            n += 1
    print(out, n)


if __name__ == "__main__":
    main()
