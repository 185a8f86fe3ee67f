model typo {
  var x;
  states init, loop;
  transition go := { from := init; to := lopp; guard := true; };
}
strategy s { Region init := { state = init }; }
