model tiny {
  var x;
  states init;
  transition t := {
    from := init; to := init;
    guard := x >= 0.000000001;
  };
}
strategy s { Region init := { state = init }; }
