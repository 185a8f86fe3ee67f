// y copies x; the guards that compare with constants add nothing, and a
// false guard leaves its target unreachable.
model eqbottom {
  var x, y;
  states init, one, two, never;
  transition t1 := { from := init; to := one; guard := x = 1; action := y' = x; };
  transition t2 := { from := one; to := two; guard := y = 2; };
  transition t3 := { from := two; to := never; guard := false; };
}
strategy s { Region init := { state = init }; }
