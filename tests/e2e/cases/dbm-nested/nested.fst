// Two nested loops: i runs over 0..n-1 and, for each i, j over 0..i.
model nested {
  var i, j, n;
  states init, outer, inner, done;
  transition start := {
    from   := init;
    to     := outer;
    guard  := n >= 0;
    action := i' = 0;
  };
  transition enter := {
    from   := outer;
    to     := inner;
    guard  := i < n;
    action := j' = 0;
  };
  transition count := {
    from   := inner;
    to     := inner;
    guard  := j < i;
    action := j' = j + 1;
  };
  transition leave := {
    from   := inner;
    to     := outer;
    guard  := j >= i;
    action := i' = i + 1;
  };
  transition finish := {
    from   := outer;
    to     := done;
    guard  := i >= n;
  };
}
strategy s {
  Region init := { state = init };
}
