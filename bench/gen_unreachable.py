#!/usr/bin/env python3
"""Writes a model of a given size whose control states are unreachable.

    gen_unreachable.py fast MEGABYTES > model.fst
    gen_unreachable.py c MEGABYTES > program.c

FAST: a state init without a way out, then chains of 100 states joined by
transitions with guards of two comparisons and actions of two or three
commands (one action in four reads a variable that an earlier command of the
same action writes, so the compiler reorders it); every tenth chain closes
into a loop and every seventh state also has a transition back to the start
of its chain. The analysis finds every state but init unreachable.

C: globals with initial values, then a main whose body starts with a return,
followed by blocks of assignments, if-else statements, while and for loops,
a switch and array swaps; nothing after the return is reachable.

The output depends on the arguments only (no randomness), so two runs with
the same arguments write the same bytes.
"""

import sys

VARIABLES = 20


def fast_model(target):
    # The size is estimated as the transitions are made: a transition's text
    # plus about 8 bytes for each of its states in the states line.
    chains = []
    transitions = []
    states = ["init"]
    k = 0
    state_count = 0
    est = 0
    while est < target:
        chain = []
        for i in range(100):
            chain.append("s%d" % state_count)
            state_count += 1
        states.extend(chain)
        closes = len(chains) % 10 == 9
        for i in range(len(chain) - (0 if closes else 1)):
            src = chain[i]
            dst = chain[(i + 1) % len(chain)]
            a = "v%d" % (k % VARIABLES)
            b = "v%d" % ((k * 7 + 3) % VARIABLES)
            c = "v%d" % ((k * 3 + 11) % VARIABLES)
            guard = "%s >= %d && %s - %s < %d" % (a, k % 50, b, c, k % 13 + 1)
            if k % 4 == 0:
                action = "%s' = %s + 1, %s' = %s + %s" % (a, a, b, b, a)
            elif k % 4 == 1:
                action = "%s' = %s - %s, %s' = ?" % (b, b, c, c)
            elif k % 4 == 2:
                action = "%s' = 2 %s, %s' = %s, %s' = 0" % (a, b, c, a, b)
            else:
                action = "%s' = %s + %d" % (c, c, k % 5)
            t = ("  transition t%d := {\n    from := %s;\n    to := %s;\n"
                 "    guard := %s;\n    action := %s;\n  };\n" % (k, src, dst, guard, action))
            transitions.append(t)
            est += len(t) + 8
            k += 1
            if i % 7 == 3:
                t = ("  transition t%d := {\n    from := %s;\n    to := %s;\n"
                     "    guard := %s <= %s;\n  };\n" % (k, src, chain[0], a, b))
                transitions.append(t)
                est += len(t)
                k += 1
        chains.append(chain)
    out = ["model unreachable {\n",
           "  var " + ", ".join("v%d" % v for v in range(VARIABLES)) + ";\n",
           "  states " + ",\n    ".join(", ".join(states[i:i + 10]) for i in range(0, len(states), 10)) + ";\n"]
    out.extend(transitions)
    out.append("}\nstrategy s {\n  Region init := { state = init };\n}\n")
    return "".join(out)


def c_program(target):
    out = ["int n = 100"]
    for v in range(VARIABLES):
        out.append(", v%d = %d" % (v, v))
    out.append(";\nint t[10];\nint main() {\n  int i, tmp;\n  return;\n")
    size = sum(len(s) for s in out)
    k = 0
    while size < target:
        a = "v%d" % (k % VARIABLES)
        b = "v%d" % ((k * 7 + 3) % VARIABLES)
        c = "v%d" % ((k * 3 + 11) % VARIABLES)
        kind = k % 5
        if kind == 0:
            s = "  %s = %s + %d;\n  %s = %s - %s;\n" % (a, a, k % 17, b, c, a)
        elif kind == 1:
            s = ("  if (%s > %s && %s <= n) {\n    %s = %s - 1;\n  } else {\n    %s += 2;\n  }\n"
                 % (a, b, c, a, a, b))
        elif kind == 2:
            s = "  while (%s < %d) {\n    %s++;\n    %s = %s + %s;\n  }\n" % (a, k % 50, a, b, b, c)
        elif kind == 3:
            s = ("  for (i = 0; i < n; i++) {\n    tmp = t[i]; t[i] = t[i + 1]; t[i + 1] = tmp;\n  }\n")
        else:
            s = ("  switch (%s) {\n  case 0: %s = 0; break;\n  case %d: %s = %s + 1;\n  default: ;\n  }\n"
                 % (a, b, k % 9 + 1, c, a))
        out.append(s)
        size += len(s)
        k += 1
    out.append("}\n")
    return "".join(out)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("fast", "c"):
        sys.exit("usage: gen_unreachable.py fast|c MEGABYTES")
    target = int(float(sys.argv[2]) * 1000000)
    text = fast_model(target) if sys.argv[1] == "fast" else c_program(target)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
