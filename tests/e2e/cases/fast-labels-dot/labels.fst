// Transition labels as the parser builds them: a <= b is b >= a, an
// equivalence is two implications, "=>" groups to the right, a minus in an
// index subtracts from 0, a number before a name multiplies it, and an
// update that reads a value assigned before it goes through a copy.
model labels {
  var x, y;
  array a;
  states init, u, s;
  transition t := {
    from := u; to := s;
    guard := x <= 3 <=> !(y <> 2);
    action := a[-x + 1]' = 2 y, x' = y, y' = x;
  };
  transition back := {
    from := s; to := u;
    guard := ((x)) - 1 < 0.5 => x >= 2.5e1 => true;
  };
}
strategy s { Region init := { state = init }; }
