// The bound does not fit in 64 bits.
model big {
  var x;
  states init;
  transition t := { from := init; to := init; guard := x <= 12345678901234567890; };
}
strategy s { Region init := { state = init }; }
