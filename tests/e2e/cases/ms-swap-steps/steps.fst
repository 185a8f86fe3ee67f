// The swap t := a[i]; a[i] := a[j]; a[j] := t, one command per transition,
// then t := ?. Every state's value is normalised once more by the iteration,
// which turns some rows around (a = a0 becomes a0 = a).
model steps {
  var i, j, t;
  array a;
  states init, s1, s2, s3, s4;
  transition t1 := { from := init; to := s1; guard := true; action := t' = a[i]; };
  transition t2 := { from := s1; to := s2; guard := true; action := a[i]' = a[j]; };
  transition t3 := { from := s2; to := s3; guard := true; action := a[j]' = t; };
  transition t4 := { from := s3; to := s4; guard := true; action := t' = ?; };
}
strategy s { Region init := { state = init }; }
