// Swapping two cells of an array (the primed values are assigned together)
// keeps its contents a permutation of the initial contents: the multiset
// analysis shows a = a0 in every state.
model swap {
  var i, j;
  array a;
  states init, swapped;
  transition pick := {
    from   := init;
    to     := init;
    guard  := i >= 0 && j >= 0;
    action := a[i]' = a[j], a[j]' = a[i];
  };
  transition done := {
    from   := init;
    to     := swapped;
    guard  := true;
  };
}
strategy s {
  Region init := { state = init };
}
