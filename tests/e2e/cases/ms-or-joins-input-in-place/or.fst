// s3 tracks i = j and the cells a[i] = x and a[j] = y, but not a[i] = a[j].
// Neither side of the disjunction is interpreted, so the guard joins s3's own
// value with itself: the join restores a[i] = a[j] in that value in place,
// and s3 shows it as well as s4.
model disj {
  var i, j, x, y;
  array a;
  states init, s1, s2, s3, s4;
  transition t1 := { from := init; to := s1; guard := true; action := i' = j; };
  transition t2 := { from := s1; to := s2; guard := true; action := x' = a[i]; };
  transition t3 := { from := s2; to := s3; guard := true; action := y' = a[j]; };
  transition t4 := { from := s3; to := s4; guard := x >= 0 || y >= 0; };
}
strategy s { Region init := { state = init }; }
