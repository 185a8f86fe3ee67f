// C counts the steps and D sums the values C had before each step.
model simultaneous {
  var C, D;
  states init, loop;
  transition start := { from := init; to := loop; guard := true; action := C' = 0, D' = 0; };
  transition step := { from := loop; to := loop; guard := C < 5; action := C' = C + 1, D' = D + C; };
  transition swap := { from := loop; to := loop; guard := C = D; action := C' = D, D' = C; };
}
strategy s { Region init := { state = init }; }
