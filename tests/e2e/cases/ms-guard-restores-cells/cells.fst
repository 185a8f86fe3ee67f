// x and y copy the cells a[i] and a[j]; the guard i = j then equates the two
// tracked cells, and with them x and y.
model cells {
  var i, j, x, y;
  array a;
  states init, s1, s2, s3;
  transition t0 := { from := init; to := s1; guard := true; action := x' = a[i]; };
  transition t1 := { from := s1; to := s2; guard := true; action := y' = a[j]; };
  transition t2 := { from := s2; to := s3; guard := i = j; };
}
strategy s { Region init := { state = init }; }
