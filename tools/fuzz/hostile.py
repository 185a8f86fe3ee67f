#!/usr/bin/env python3
"""Writes hostile inputs for tally-check and tally into a folder.

    tools/fuzz/hostile.py OUT [--big]

Each file is one hostile shape: deep nesting, huge integers, rational
constants, division by zero, names that clash, many variables or states,
long runs. With --big, also the 100 MB files. tools/fuzz/run-hostile.sh
runs them.
"""
import os
import sys

DEEP = 100000


def fast(guard="true", action="x' = x + 1;", regions="", extra_vars="", states="q, r", more=""):
    return (
        "model m {\n  var x, y%s;\n  array a;\n  states %s;\n"
        "  transition t := { from := q; to := r; guard := %s; action := %s };\n"
        "  transition u := { from := r; to := q; guard := true; action := x' = x + 1; };\n%s"
        "}\nstrategy s {\n  Region init := {state = q && x = 0 && y = 0};\n%s\n}\n"
        % (extra_vars, states, guard, action, more, regions)
    )


def c_main(body, globals_=""):
    return (
        "extern void abort(void);\nextern int __VERIFIER_nondet_int(void);\n"
        "extern unsigned long __VERIFIER_nondet_ulong(void);\nextern long __VERIFIER_nondet_long(void);\n"
        "void reach_error(void);\nvoid __VERIFIER_assert(int cond) { if (!cond) { reach_error(); abort(); } }\n"
        "%s\nint main() {\n%s\n  return 0;\n}\n" % (globals_, body)
    )


def cases():
    out = {}
    # --- FAST: deep nesting
    out["fast_deep_region_parens.fst"] = fast(regions="  Region bad := " + "(" * DEEP + "{x = 1}" + ")" * DEEP + ";")
    out["fast_deep_region_not.fst"] = fast(regions="  Region bad := " + "!" * DEEP + "{x = 1};")
    out["fast_deep_region_post.fst"] = fast(
        regions="  Transitions T := {t, u};\n  Region bad := " + "post*(" * DEEP + "init" + ", T)" * DEEP + ";"
    )
    out["fast_deep_region_and_right.fst"] = fast(
        regions="  Region bad := " + "{x = 1} && (" * DEEP + "{x = 2}" + ")" * DEEP + ";"
    )
    out["fast_deep_guard_braces.fst"] = fast(regions="  Region bad := {" + "(" * DEEP + "x = 1" + ")" * DEEP + "};")
    out["fast_deep_condition_parens.fst"] = fast(
        regions="  Region bad := {x = 1};\n  if " + "(" * DEEP + "isEmpty(bad)" + ")" * DEEP + " then print(\"ok\"); endif"
    )
    out["fast_deep_condition_not.fst"] = fast(
        regions="  Region bad := {x = 1};\n  if " + "!" * DEEP + "isEmpty(bad) then print(\"ok\"); endif"
    )
    out["fast_deep_if.fst"] = fast(
        regions="  Region bad := {x = 1};\n" + "  if isEmpty(bad) then\n" * 20000 + "print(\"in\");" + " endif" * 20000
    )
    out["fast_deep_guard_parens.fst"] = fast(guard="(" * DEEP + "x >= 0" + ")" * DEEP)
    out["fast_deep_guard_not.fst"] = fast(guard="!" * DEEP + "x >= 0")
    out["fast_deep_guard_sum.fst"] = fast(guard="x + (" * DEEP + "1" + ")" * DEEP + " >= 0")
    out["fast_deep_guard_minus.fst"] = fast(guard="-" * DEEP + "x >= 0")
    out["fast_deep_guard_implies.fst"] = fast(guard="x >= 0 => (" * DEEP + "true" + ")" * DEEP)
    out["fast_deep_action.fst"] = fast(action="x' = " + "(" * DEEP + "x" + ")" * DEEP + ";")
    out["fast_deep_index.fst"] = fast(action="x' = " + "a[" * DEEP + "x" + "]" * DEEP + ";")
    out["fast_long_sum_chain.fst"] = fast(guard=" + ".join(["x"] * DEEP) + " >= 0", regions="  Region bad := {x = 3};")
    out["fast_long_and_chain.fst"] = fast(guard=" && ".join(["x >= 0"] * DEEP), regions="  Region bad := {x = 3};")
    out["fast_long_or_region.fst"] = fast(regions="  Region bad := " + " || ".join(["{x = %d}" % i for i in range(20000)]) + ";")
    # --- FAST: huge integers
    for name, k in [("2p63", "9223372036854775808"), ("2p63m1", "9223372036854775807"), ("2p64", "18446744073709551616")]:
        out["fast_int_%s_guard.fst" % name] = fast(guard="x <= %s" % k, regions="  Region bad := {x = 5};")
        out["fast_int_%s_neg_guard.fst" % name] = fast(guard="x >= -%s" % k, regions="  Region bad := {x = 5};")
        out["fast_int_%s_region.fst" % name] = fast(regions="  Region bad := {x = %s};" % k)
        out["fast_int_%s_neg_region.fst" % name] = fast(regions="  Region bad := {x = -%s};" % k)
        out["fast_int_%s_index.fst" % name] = fast(action="a[%s]' = 1;" % k, regions="  Region bad := {a[%s] = 1};" % k)
        out["fast_int_%s_coef.fst" % name] = fast(guard="%s x >= 1" % k, regions="  Region bad := {%s y = 2};" % k)
        out["fast_int_%s_action.fst" % name] = fast(action="x' = x + %s;" % k, regions="  Region bad := {state = q && x = 3};")
    out["fast_int_overflow_runs.fst"] = fast(
        action="x' = x + 9223372036854775807, y' = y - 9223372036854775807;",
        regions="  Region bad := {state = q && x >= 9223372036854775807 && y <= -9223372036854775807};",
    )
    out["fast_int_product_overflow.fst"] = fast(
        guard="9223372036854775807 x + 9223372036854775807 y >= 9223372036854775807",
        action="x' = 3037000500 x;",
        regions="  Region bad := {state = q && x >= 3037000500};",
    )
    out["fast_int_min.fst"] = fast(
        action="x' = -9223372036854775807 - 1;", regions="  Region bad := {state = r && x = -9223372036854775807 - 1};"
    )
    # --- FAST: rationals everywhere
    out["fast_rational_action.fst"] = fast(action="x' = x + 1/2;", regions="  Region bad := {x = 3/2};")
    out["fast_rational_guard.fst"] = fast(guard="x >= 1/3 && y <= 0.5e1", regions="  Region bad := {state = r && x = 1/3};")
    out["fast_rational_index.fst"] = fast(action="a[1/2]' = 1;", regions="  Region bad := {a[1/2] = 1};")
    out["fast_rational_zero_den.fst"] = fast(action="x' = x + 1/0;", regions="  Region bad := {x = 1};")
    out["fast_rational_tiny.fst"] = fast(guard="x >= 0.00000001 && x <= 1e-8", regions="  Region bad := {x = 1e8};")
    out["fast_rational_coef.fst"] = fast(action="x' = 1/2 x + 1/3 y;", regions="  Region bad := {state = q && 1/2 x = 1/3};")
    # --- FAST: ? in regions and guards
    out["fast_nondet_region.fst"] = fast(regions="  Region bad := {x = ?};")
    out["fast_nondet_region_index.fst"] = fast(regions="  Region bad := {a[?] = 1};")
    out["fast_nondet_guard.fst"] = fast(guard="x = ? && a[?] >= ?", regions="  Region bad := {state = r};")
    out["fast_nondet_action.fst"] = fast(action="x' = ?, a[?]' = ?;", regions="  Region bad := {state = q && x = 7};")
    out["fast_nondet_init.fst"] = fast(regions="  Region bad := {x = 7};").replace(
        "Region init := {state = q && x = 0 && y = 0}", "Region init := {state = q && x = ?}"
    )
    # --- FAST: strategy shapes
    out["fast_empty_strategy.fst"] = fast().split("strategy")[0] + "strategy s {\n}\n"
    out["fast_no_strategy.fst"] = fast().split("strategy")[0]
    out["fast_undefined_region.fst"] = fast(regions="  Region bad := nowhere && {x = 1};")
    out["fast_undefined_in_condition.fst"] = fast(regions="  if isEmpty(nowhere) then print(\"x\"); endif")
    out["fast_recursive_region.fst"] = fast(regions="  Region bad := bad || {x = 1};")
    out["fast_redefined_region.fst"] = fast(regions="  Region bad := {x = 1};\n  Region bad := bad || {x = 2};")
    out["fast_redefined_init.fst"] = fast(regions="  Region init := init && {x = 5};\n  Region bad := {x = 1};")
    out["fast_unknown_transitions.fst"] = fast(
        regions="  Transitions T := {t, nosuch};\n  Region bad := post*(init, T) && {x = 1};"
    )
    out["fast_unknown_transition_name.fst"] = fast(regions="  Region bad := post*(init, nosuch);")
    out["fast_region_named_transition.fst"] = fast(regions="  Region t := {x = 1};\n  Region bad := post*(init, t);")
    out["fast_transitions_named_region.fst"] = fast(
        regions="  Transitions bad := {t};\n  Region bad := post*(init, bad);"
    )
    out["fast_region_as_transitions.fst"] = fast(regions="  Region T := {x = 1};\n  Region bad := post*(init, T);")
    out["fast_empty_transitions.fst"] = fast(regions="  Transitions T := {};\n  Region bad := post*(init, T);")
    out["fast_pre_star.fst"] = fast(regions="  Transitions T := {t, u};\n  Region bad := pre*({x = 3}, T) && init;")
    out["fast_conditions.fst"] = fast(
        regions="  Transitions T := {t, u};\n  Region reach := post*(init, T);\n  boolean c := isEmpty(reach && {x < 0});\n"
        "  if c = !c then print(\"never\"); else print(\"always\"); endif\n"
        "  if subSet(reach, {x >= 0}) and eqSet(reach, reach) or !isEmpty({x = ?}) then print(\"a\"); endif\n"
        "  if undefined_condition then print(\"b\"); endif"
    )
    out["fast_set_max.fst"] = fast(regions="  setMaxState(9223372036854775808);\n  setMaxAcc(-1);\n  Region bad := {x = 1};")
    out["fast_post_bound.fst"] = fast(regions="  Transitions T := {t, u};\n  Region bad := post*(init, T, 9223372036854775808);")
    out["fast_print_texts.fst"] = fast(
        regions='  Region bad := {x = 1};\n  if isEmpty(bad) then print("\\"\\\\\xff\xfe\x01"); print(bad); print(); endif'
    )
    # --- FAST: state names
    out["fast_state_hash_start.fst"] = fast(states="q, r, #start")
    out["fast_state_named_start.fst"] = fast(states="q, r, start", regions="  Region bad := {state = start};")
    out["fast_state_named_state.fst"] = fast(states="q, r, state", regions="  Region bad := {state = state};")
    out["fast_variable_named_state.fst"] = fast(extra_vars=", state", regions="  Region bad := {state = 1};")
    out["fast_variable_named_like_state.fst"] = fast(extra_vars=", q", regions="  Region bad := {q = 1 && state = q};")
    out["fast_state_unknown.fst"] = fast(regions="  Region bad := {state = nowhere};")
    out["fast_state_compare.fst"] = fast(regions="  Region bad := {state <= q || state = x || !(state != r)};")
    out["fast_state_twice.fst"] = fast(states="q, r, q")
    out["fast_var_twice.fst"] = fast(extra_vars=", x")
    out["fast_array_as_scalar.fst"] = fast(guard="a >= 0 && x[1] = 0", regions="  Region bad := {a = 1};")
    out["fast_undeclared_var.fst"] = fast(guard="zz >= 0", action="zz' = 1;", regions="  Region bad := {zz = 1};")
    # --- FAST: sizes
    out["fast_zero_vars.fst"] = (
        "model m {\n  states q, r;\n  transition t := { from := q; to := r; guard := true; action := ; };\n}\n"
        "strategy s {\n  Region init := {state = q};\n  Region bad := {state = r};\n}\n"
    )
    n = 10000
    out["fast_10k_vars.fst"] = fast(
        extra_vars="".join(", v%d" % i for i in range(n)),
        action=", ".join("v%d' = v%d + 1" % (i, (i + 1) % n) for i in range(n)) + ";",
        regions="  Region bad := {v9999 = 3 && state = q};",
    )
    st = ", ".join("s%d" % i for i in range(n))
    trans = "".join(
        "  transition e%d := { from := s%d; to := s%d; guard := x < %d; action := x' = x + 1; };\n" % (i, i, (i + 1) % n, i + 5)
        for i in range(n)
    )
    out["fast_10k_states.fst"] = (
        "model m {\n  var x;\n  states %s;\n%s}\nstrategy s {\n  Region init := {state = s0 && x = 0};\n"
        "  Region bad := {state = s9999 && x > 10005};\n}\n" % (st, trans)
    )
    out["fast_long_run.fst"] = (
        "model m {\n  var x;\n  states q;\n  transition t := { from := q; to := q; guard := x < 1000; action := x' = x + 1; };\n}\n"
        "strategy s {\n  Region init := {state = q && x = 0};\n  Region bad := {x = 1000};\n}\n"
    )
    # --- C: deep nesting
    out["c_deep_parens.c"] = c_main("  int x = " + "(" * DEEP + "1" + ")" * DEEP + ";\n  __VERIFIER_assert(x == 1);")
    out["c_deep_cond_parens.c"] = c_main("  int x = 1;\n  if (" + "(" * DEEP + "x" + ")" * DEEP + ") x = 2;")
    out["c_deep_not.c"] = c_main("  int x = 1;\n  __VERIFIER_assert(" + "!" * DEEP + "x);")
    out["c_deep_minus.c"] = c_main("  int x = 1;\n  x = " + "- " * DEEP + "x;")
    out["c_deep_blocks.c"] = c_main("  int x = 0;\n" + "{" * DEEP + "x++;" + "}" * DEEP + "\n  __VERIFIER_assert(x == 1);")
    out["c_deep_ifs.c"] = c_main("  int x = 0;\n" + "if (x < 5) " * DEEP + "x++;\n  __VERIFIER_assert(x <= 1);")
    out["c_deep_whiles.c"] = c_main("  int x = 0;\n" + "while (x < 1) " * 20000 + "x++;")
    out["c_deep_ternary.c"] = c_main("  int x = __VERIFIER_nondet_int();\n  int y = " + "x ? " * DEEP + "1" + " : 0" * DEEP + ";")
    out["c_deep_index.c"] = c_main("  int a[4];\n  int x = " + "a[" * DEEP + "0" + "]" * DEEP + ";")
    out["c_deep_assign_chain.c"] = c_main("  int x, y;\n  x = " + "y = " * DEEP + "1;")
    out["c_deep_and.c"] = c_main("  int x = 1;\n  __VERIFIER_assert(" + " && ".join(["x"] * DEEP) + ");")
    out["c_long_sum.c"] = c_main("  int x = 1;\n  x = " + " + ".join(["x"] * DEEP) + ";")
    out["c_deep_comma.c"] = c_main("  int x = 1;\n  x = (" + ", ".join(["x"] * DEEP) + ");")
    # --- C: huge integers
    for name, k in [("2p63", "9223372036854775808"), ("2p63m1", "9223372036854775807"), ("2p64", "18446744073709551616"),
                    ("hex64", "0xFFFFFFFFFFFFFFFF"), ("hex65", "0x1FFFFFFFFFFFFFFFF")]:
        out["c_int_%s_assign.c" % name] = c_main("  long x = %s;\n  __VERIFIER_assert(x != 5);" % k)
        out["c_int_%s_neg.c" % name] = c_main("  long x = -%s;\n  __VERIFIER_assert(x < 0);" % k)
        out["c_int_%s_cond.c" % name] = c_main("  long x = __VERIFIER_nondet_long();\n  if (x > %s) reach_error();" % k)
        out["c_int_%s_index.c" % name] = c_main("  int a[4];\n  a[%s] = 1;\n  __VERIFIER_assert(a[%s] == 1);" % (k, k))
        out["c_int_%s_case.c" % name] = c_main(
            "  long x = __VERIFIER_nondet_long();\n  switch (x) { case %s: reach_error(); break; case 1: break; default: break; }" % k
        )
        out["c_int_%s_size.c" % name] = c_main("  int a[%s];\n  a[0] = 1;" % k)
        out["c_int_%s_suffix.c" % name] = c_main("  unsigned long x = %sUL;\n  x = x + 1;\n  __VERIFIER_assert(x != 0);" % k)
    out["c_array_size_zero.c"] = c_main("  int a[0];\n  a[0] = 1;")
    out["c_array_size_negative.c"] = c_main("  int a[-1];\n  a[0] = 1;")
    out["c_array_size_expr.c"] = c_main("  int a[1 << 62];\n  a[3] = 1;\n  __VERIFIER_assert(a[3] == 1);")
    # --- C: division
    out["c_div_zero_const.c"] = c_main("  int x = 1 / 0;")
    out["c_div_zero_var.c"] = c_main("  int z = 0;\n  int x = 5 / z;\n  __VERIFIER_assert(x == 0);")
    out["c_div_zero_cond.c"] = c_main("  int z = __VERIFIER_nondet_int();\n  if (10 / z > 3) reach_error();")
    out["c_mod_zero_const.c"] = c_main("  int x = __VERIFIER_nondet_int();\n  x = x % 0;\n  __VERIFIER_assert(x == 0);")
    out["c_mod_zero_var.c"] = c_main("  int x = __VERIFIER_nondet_int(), z = 0;\n  if (x % z == 1) reach_error();")
    out["c_min_div_minus_one.c"] = c_main(
        "  long x = -9223372036854775807L - 1;\n  long y = x / -1;\n  __VERIFIER_assert(y < 0);"
    )
    out["c_min_mod_minus_one.c"] = c_main(
        "  long x = -9223372036854775807L - 1;\n  long y = x % -1;\n  __VERIFIER_assert(y == 0);"
    )
    out["c_min_div_cond.c"] = c_main(
        "  long x = __VERIFIER_nondet_long();\n  if (x / -1 == x && x != 0) reach_error();"
    )
    out["c_int_min_div.c"] = c_main("  int x = -2147483647 - 1;\n  int y = x / -1;\n  __VERIFIER_assert(y != 0);")
    out["c_const_min_div.c"] = c_main("  long y = (-9223372036854775807L - 1) / -1;\n  long z = (-9223372036854775807L - 1) % -1;")
    out["c_global_div_zero.c"] = c_main("  __VERIFIER_assert(g == 0);", "int g = 1 / 0;\nint h = 5 % 0;")
    out["c_global_min_div.c"] = c_main("  __VERIFIER_assert(g < 0);", "long g = (-9223372036854775807L - 1) / -1;")
    # --- C: unsigned near 2^64, shifts
    out["c_ulong_wrap.c"] = c_main(
        "  unsigned long u = 18446744073709551615UL;\n  u = u + 1;\n  __VERIFIER_assert(u == 0);\n"
        "  unsigned long v = __VERIFIER_nondet_ulong();\n  v = v * v + v * 18446744073709551615UL;\n  __VERIFIER_assert(v != 7);"
    )
    out["c_ulong_sub.c"] = c_main(
        "  unsigned long u = 0;\n  u = u - 1;\n  __VERIFIER_assert(u == 18446744073709551615UL);\n"
        "  unsigned long w = u * u;\n  __VERIFIER_assert(w == 1);"
    )
    out["c_ulong_loop.c"] = c_main(
        "  unsigned long u = 18446744073709551610UL;\n  while (u != 3) u++;\n  __VERIFIER_assert(u == 3);"
    )
    out["c_shift_large.c"] = c_main(
        "  long x = __VERIFIER_nondet_long();\n  long a = x << 64;\n  long b = x >> 1000000;\n  long c = 1 << -1;\n"
        "  long d = x << 9223372036854775807;\n  unsigned long e = 1UL << 63;\n  __VERIFIER_assert(e != 0);"
    )
    out["c_shift_const.c"] = c_main("  long a = 1L << 64;\n  long b = 1L << 63;\n  long c = -1L >> 70;", "long g = 1 << 100;")
    out["c_array_nondet_index.c"] = c_main(
        "  int a[10];\n  int i = __VERIFIER_nondet_int();\n  a[__VERIFIER_nondet_int()] = 1;\n"
        "  a[i] = a[__VERIFIER_nondet_int()] + 1;\n  __VERIFIER_assert(a[i] != 2);"
    )
    out["c_long_trace.c"] = c_main("  int i = 0;\n  while (i < 1000) i++;\n  __VERIFIER_assert(i != 1000);")
    out["c_long_trace_array.c"] = c_main(
        "  int a[1000];\n  int i = 0;\n  while (i < 1000) { a[i] = i; i++; }\n  __VERIFIER_assert(a[999] != 999);"
    )
    out["c_case_duplicate.c"] = c_main("  int x = __VERIFIER_nondet_int();\n  switch (x) { case 1: case 1: break; }")
    out["c_case_nonconst.c"] = c_main("  int x = __VERIFIER_nondet_int();\n  switch (x) { case x: break; case 1/0: break; }")
    out["c_goto_undefined.c"] = c_main("  goto nowhere;")
    out["c_label_twice.c"] = c_main("  L: ; L: ;")
    out["c_char_escapes.c"] = c_main("  char c = '\\777';\n  char d = '\\x';\n  char e = '';\n  int s = sizeof(\"abc\\q\");")
    out["c_unterminated_string.c"] = c_main('  char *s = "abc;\n')
    out["c_unterminated_comment.c"] = c_main("  int x; /* never ends")
    out["c_nondet_everywhere.c"] = c_main(
        "  int x = __VERIFIER_nondet_int();\n  for (int i = __VERIFIER_nondet_int(); i < x; i += __VERIFIER_nondet_int()) x--;\n"
        "  __VERIFIER_assert(x == __VERIFIER_nondet_int());"
    )
    out["c_10k_vars.c"] = c_main(
        "".join("  int v%d = %d;\n" % (i, i) for i in range(10000)) + "  __VERIFIER_assert(v9999 == 9999);"
    )
    out["c_10k_statements.c"] = c_main("  int x = 0;\n" + "  x++;\n" * 10000 + "  __VERIFIER_assert(x == 10000);")
    return out


def big_cases(folder):
    mb = 100 << 20
    with open(os.path.join(folder, "big_comment.fst"), "w") as f:
        f.write(fast(regions="  Region bad := {x = 1};") + "/*")
        f.write(" " * mb)
        f.write("*/\n")
    with open(os.path.join(folder, "big_identifier.fst"), "w") as f:
        f.write("model m { var x" + "q" * mb + "; states q; }\n")
    with open(os.path.join(folder, "big_transitions.fst"), "w") as f:
        f.write("model m {\n  var x;\n  states q;\n")
        line = "  transition t%d := { from := q; to := q; guard := x < 10; action := x' = x + 1; };\n"
        size, i = 0, 0
        while size < mb:
            s = line % i
            f.write(s)
            size += len(s)
            i += 1
        f.write("}\nstrategy s {\n  Region init := {state = q && x = 0};\n  Region bad := {x = 11};\n}\n")
    with open(os.path.join(folder, "big_statements.c"), "w") as f:
        f.write("int main() {\n  int x = 0;\n")
        f.write("  x++;\n" * (mb // 7))
        f.write("  return 0;\n}\n")
    with open(os.path.join(folder, "big_comment.c"), "w") as f:
        f.write("int main() { int x = 0; /*" + " " * mb + "*/ return 0; }\n")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, text in cases().items():
        with open(os.path.join(folder, name), "w", encoding="latin-1") as f:
            f.write(text)
    if "--big" in sys.argv[2:]:
        big_cases(folder)


if __name__ == "__main__":
    main()
