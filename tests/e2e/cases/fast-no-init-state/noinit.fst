model noinit {
  var x;
  states Init;
  transition t := { from := Init; to := Init; guard := true; };
}
strategy s { Region init := { state = Init }; }
