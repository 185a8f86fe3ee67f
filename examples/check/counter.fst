/* A counter that stops at ten, in the published dialect: the start state
   is given by the region init, the property by the condition of the if. */
model counter {
  var x;
  states start, loop, done;
  transition enter := { from := start; to := loop; guard := TRUE; action := x' = 0; };
  transition step := { from := loop; to := loop; guard := x < 10; action := x' = x + 1; };
  transition leave := { from := loop; to := done; guard := x >= 10; action := ; };
}
strategy s {
  Region init := {state = start};
  Transitions all := {enter, step, leave};
  Region reach := post*(init, all);
  if isEmpty(reach && {state = loop && x > 10}) then print("x stays within 0..10 in the loop"); endif
}
