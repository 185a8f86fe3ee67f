// r joins the values of p and q themselves (their guards are true). The join
// gives p the array a of q, with a = a0, in place: p's own value then shows
// it, and the renormalisation turns it into a0 = a.
model join {
  var x, y, i;
  array a;
  states init, p, q, r;
  transition t1 := { from := init; to := p; guard := true; action := y' = x; };
  transition t2 := { from := init; to := q; guard := true; action := a[i]' = x; };
  transition t3 := { from := p; to := r; guard := true; };
  transition t4 := { from := q; to := r; guard := true; };
}
strategy s { Region init := { state = init }; }
