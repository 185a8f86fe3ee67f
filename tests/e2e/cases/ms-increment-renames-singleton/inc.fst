// z = x and y = x - 1, then x := x + 1: the old x is the new x - 1, so z is
// now tracked as z = x-1, while y = x - 2 has no tracked name and is dropped.
// The trace shows the contribution of t2 before the state's renormalisation.
model inc {
  var x, y, z;
  states init, s1, s2, s3;
  transition t1 := { from := init; to := s1; guard := true; action := z' = x; };
  transition t2 := { from := s1; to := s2; guard := true; action := y' = x - 1; };
  transition t3 := { from := s2; to := s3; guard := true; action := x' = x + 1; };
}
strategy s { Region init := { state = init }; }
