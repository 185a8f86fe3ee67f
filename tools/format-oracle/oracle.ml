(* Reference layouts for pp-replay, computed with the Format module of
   OCaml's standard library.

     ocaml oracle.ml replay < prog.in > prog.out
       runs one program of pp-replay's instruction language on a fresh
       standard formatter;
     ocaml oracle.ml gen DIR COUNT SEED
       writes COUNT random programs DIR/case_NNN.in with their layouts
       DIR/case_NNN.out.

   The instruction language: "text S", "open K N" (K one of h v hv hov b),
   "close", "break W O", "newline", "flush" and "nl", one per line; at the
   end of the input the formatter is flushed without a newline. *)

let run_line ppf line =
  let words = List.filter (fun w -> w <> "") (String.split_on_char ' ' line) in
  if line = "text" then Format.pp_print_string ppf ""
  else if String.length line >= 5 && String.sub line 0 5 = "text " then
    Format.pp_print_string ppf (String.sub line 5 (String.length line - 5))
  else
    match words with
    | "open" :: k :: ([] | [_] as rest) ->
      let n = match rest with [n] -> int_of_string n | _ -> 0 in
      (match k with
       | "h" -> Format.pp_open_hbox ppf ()
       | "v" -> Format.pp_open_vbox ppf n
       | "hv" -> Format.pp_open_hvbox ppf n
       | "hov" -> Format.pp_open_hovbox ppf n
       | "b" -> Format.pp_open_box ppf n
       | _ -> failwith ("unknown box kind " ^ k))
    | ["close"] -> Format.pp_close_box ppf ()
    | ["break"; w; o] -> Format.pp_print_break ppf (int_of_string w) (int_of_string o)
    | ["newline"] -> Format.pp_force_newline ppf ()
    | ["flush"] -> Format.pp_print_newline ppf ()
    | ["nl"] -> Format.pp_print_string ppf "\n"
    | _ -> failwith ("unknown instruction: " ^ line)

let replay ic ppf =
  (try
     while true do
       run_line ppf (input_line ic)
     done
   with End_of_file -> ());
  Format.pp_print_flush ppf ()

(* ---- random programs ---- *)

let letters = "abcdefghijklmnopqrstuvwxyz0123456789"

let text_of_length n =
  let start = Random.int (String.length letters) in
  String.init n (fun i ->
      if i > 0 && i < n - 1 && Random.int 12 = 0 then ' '
      else letters.[(start + i) mod String.length letters])

(* A profile weighs the instructions: each field is a relative weight. *)
type profile = {
  w_text : int; w_break : int; w_open : int; w_close : int;
  w_newline : int; w_flush : int; w_nl : int;
  long_texts : bool; max_offset : int; kinds : string array;
  length : int;
}

let all_kinds = [| "h"; "v"; "hv"; "hov"; "b" |]

let profiles = [|
  (* a balanced mix *)
  { w_text = 30; w_break = 30; w_open = 12; w_close = 10; w_newline = 1;
    w_flush = 1; w_nl = 1; long_texts = false; max_offset = 4; kinds = all_kinds;
    length = 120 };
  (* many hints between short texts *)
  { w_text = 25; w_break = 45; w_open = 8; w_close = 8; w_newline = 0;
    w_flush = 0; w_nl = 0; long_texts = false; max_offset = 3; kinds = all_kinds;
    length = 200 };
  (* deep nesting *)
  { w_text = 20; w_break = 20; w_open = 30; w_close = 8; w_newline = 1;
    w_flush = 0; w_nl = 0; long_texts = false; max_offset = 6; kinds = all_kinds;
    length = 300 };
  (* long texts *)
  { w_text = 30; w_break = 30; w_open = 10; w_close = 10; w_newline = 1;
    w_flush = 1; w_nl = 2; long_texts = true; max_offset = 4; kinds = all_kinds;
    length = 80 };
  (* structural boxes only *)
  { w_text = 30; w_break = 30; w_open = 12; w_close = 10; w_newline = 2;
    w_flush = 1; w_nl = 1; long_texts = false; max_offset = 4; kinds = [| "b" |];
    length = 150 };
  (* hv and v boxes *)
  { w_text = 30; w_break = 30; w_open = 12; w_close = 10; w_newline = 1;
    w_flush = 1; w_nl = 1; long_texts = false; max_offset = 4;
    kinds = [| "hv"; "v"; "hv" |]; length = 150 };
  (* raw newlines, forced newlines and flushes *)
  { w_text = 30; w_break = 25; w_open = 10; w_close = 10; w_newline = 6;
    w_flush = 4; w_nl = 6; long_texts = false; max_offset = 4; kinds = all_kinds;
    length = 150 };
|]

let text_length p =
  match Random.int 20 with
  | 0 -> 0
  | 1 when p.long_texts -> 70 + Random.int 130
  | 2 | 3 when p.long_texts -> 20 + Random.int 60
  | 4 | 5 | 6 -> 6 + Random.int 15
  | _ -> 1 + Random.int 5

let gen_program p =
  let buf = Buffer.create 1024 in
  let line s = Buffer.add_string buf s; Buffer.add_char buf '\n' in
  let depth = ref 0 in
  let n = p.length / 2 + Random.int p.length in
  let total = p.w_text + p.w_break + p.w_open + p.w_close + p.w_newline
              + p.w_flush + p.w_nl in
  for _ = 1 to n do
    let r = Random.int total in
    let r = r - p.w_text in
    if r < 0 then line ("text " ^ text_of_length (text_length p)) else
    let r = r - p.w_break in
    if r < 0 then begin
      let w = if Random.int 8 = 0 then Random.int 8 else Random.int 3 in
      let o = if Random.int 30 = 0 then - (1 + Random.int 2)
              else Random.int (p.max_offset + 1) in
      line (Printf.sprintf "break %d %d" w o)
    end else
    let r = r - p.w_open in
    if r < 0 then begin
      let k = p.kinds.(Random.int (Array.length p.kinds)) in
      let o = if k = "h" then 0 else Random.int (p.max_offset + 1) in
      incr depth;
      line (Printf.sprintf "open %s %d" k o)
    end else
    let r = r - p.w_close in
    if r < 0 then begin
      if !depth > 0 || Random.int 10 = 0 then begin
        if !depth > 0 then decr depth;
        line "close"
      end
    end else
    let r = r - p.w_newline in
    if r < 0 then line "newline" else
    let r = r - p.w_flush in
    if r < 0 then begin depth := 0; line "flush" end
    else line "nl"
  done;
  (* close some of the boxes left open, so that both endings occur *)
  if Random.bool () then
    for _ = 1 to !depth do line "close" done;
  Buffer.contents buf

let write_file path s =
  let oc = open_out_bin path in
  output_string oc s;
  close_out oc

let layout program =
  let buf = Buffer.create 1024 in
  let ppf = Format.formatter_of_buffer buf in
  let lines = String.split_on_char '\n' program in
  let lines = match List.rev lines with "" :: rest -> List.rev rest | _ -> lines in
  List.iter (run_line ppf) lines;
  Format.pp_print_flush ppf ();
  Buffer.contents buf

let gen dir count seed =
  Random.init seed;
  for i = 1 to count do
    let p = profiles.(i mod Array.length profiles) in
    let program = gen_program p in
    let base = Filename.concat dir (Printf.sprintf "case_%03d" i) in
    write_file (base ^ ".in") program;
    write_file (base ^ ".out") (layout program)
  done

let () =
  match Array.to_list Sys.argv |> List.tl with
  | ["replay"] ->
    set_binary_mode_in stdin true;
    set_binary_mode_out stdout true;
    replay stdin Format.std_formatter
  | ["gen"; dir; count; seed] -> gen dir (int_of_string count) (int_of_string seed)
  | _ ->
    prerr_endline "usage: ocaml oracle.ml replay < prog | gen DIR COUNT SEED";
    exit 2
