model widening_chain {
  var x, m;
  states init, head;
  transition enter := { from := init; to := head; guard := m >= 0 && 4 >= m; action := x' = 0; };
  transition loop := { from := head; to := head; guard := m = 2; action := x' = x - 1; };
}
strategy s { Region init := { state = init }; }
