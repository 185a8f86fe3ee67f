model samename {
  var x;
  states init, step;
  transition step := { from := init; to := step; guard := x >= 0; action := x' = x + 1; };
}
strategy s { Region init := { state = init }; }
