model long {
  var alpha, beta, gamma, delta, epsilon;
  states init, s;
  transition t := {
    from := init; to := s;
    guard := alpha >= 1 && beta >= 2 && gamma >= 3 && delta >= 4 && epsilon >= 5 && alpha <= 10 && beta <= 20;
    action := gamma' = alpha + 1;
  };
}
strategy s { Region init := { state = init }; }
