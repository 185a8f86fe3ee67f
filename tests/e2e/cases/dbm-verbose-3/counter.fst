// A counter that counts from 0 up to 10, then stops.
model counter {
  var x;
  states init, loop, done;
  transition start := {
    from   := init;
    to     := loop;
    guard  := true;
    action := x' = 0;
  };
  transition step := {
    from   := loop;
    to     := loop;
    guard  := x < 10;
    action := x' = x + 1;
  };
  transition stop := {
    from   := loop;
    to     := done;
    guard  := x >= 10;
  };
}
strategy s {
  Region init := { state = init };
}
