// The state "dead" can only be entered when x is both positive and
// negative: zones find it unreachable (BOTTOM); the multiset analysis,
// which keeps equalities only, has no constraint there.
model unreachable {
  var x;
  states init, live, dead;
  transition go := {
    from   := init;
    to     := live;
    guard  := x >= 1;
  };
  transition never := {
    from   := live;
    to     := dead;
    guard  := x <= -1;
  };
}
strategy s {
  Region init := { state = init };
}
