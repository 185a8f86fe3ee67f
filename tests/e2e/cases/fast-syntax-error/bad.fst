model bad {
  var x;
  states init;
  transition t := {
    from := init; to := init;
    guard := ! x >= 0;
  };
}
strategy s { Region init := { state = init }; }
