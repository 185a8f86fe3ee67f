// SHGraph: a directed hypergraph container.
//
// A hyperedge goes from an array of predecessor vertices to an array of
// successor vertices. Every vertex node records the ordered sets of its
// predecessor hyperedges (those that have it among their successors) and of
// its successor hyperedges (those that have it among their predecessors).
// Vertices and hyperedges live in two identifier tables (ident_table.hpp),
// whose layout fixes the iteration order of `iter_vertex`, `iter_hedge` and
// the dot output. `map`/`copy` keep that layout.
//
// The comparison descriptor is the standard one: identifiers hash with
// `KeyHash` and are ordered by `operator<`; the ordered hyperedge sets are
// sorted vectors without duplicates, which keep one or two identifiers in
// place (the usual case in program graphs) without an allocation.
//
// Failures: adding an existing vertex or hyperedge, or a hyperedge naming a
// missing vertex, throws `Failure` with the messages below; the accessors of
// an identifier that is not in the graph throw `NotFound`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundations/ident_table.hpp"
#include "foundations/small_vector.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"
#include "support/formatter.hpp"

namespace tally {

// Escapes a name or a label for a double-quoted dot string: '"' and '\\'
// get a backslash; line end, tab, carriage return and backspace become \n,
// \t, \r, \b; a byte that the user's locale (LC_CTYPE taken from the
// environment at the first call) classifies as printable stays; any other
// byte becomes a backslash and its code in three decimal digits.
std::string dot_escape(std::string_view text);

// Inserts x into the sorted, duplicate-free vector s (cheap when x is the
// largest, the usual case as identifiers are created in increasing order).
template <class Set, class T>
void sorted_insert(Set& s, const T& x) {
  if (s.empty() || s.back() < x) {
    s.push_back(x);
    return;
  }
  auto it = std::lower_bound(s.begin(), s.end(), x);
  if (it == s.end() || x < *it) s.insert(it, x);
}

// Styles and title of `SHGraph::print_dot`; the defaults are the standard ones.
template <class V, class H>
struct DotOptions {
  std::string style;
  std::string titlestyle = "shape=plaintext,style=bold,style=filled,fontsize=12";
  std::string vertexstyle = "shape=box,fontsize=12";
  std::string hedgestyle = "shape=ellipse,fontsize=12";
  // Per-vertex and per-hyperedge styles; when set they replace vertexstyle
  // and hedgestyle.
  std::function<std::string(const V&)> fvertexstyle;
  std::function<std::string(const H&)> fhedgestyle;
  // No title node is drawn when the title is empty.
  std::string title;
};

template <TableKey V, TableKey H, class AV, class AH, class Info>
class SHGraph {
 public:
  using vertex_type = V;
  using hedge_type = H;
  using vertex_attr_type = AV;
  using hedge_attr_type = AH;
  using info_type = Info;
  // Ordered sets of identifiers (increasing, no duplicates) and arrays of
  // vertices; identifiers held in place (small_vector.hpp) when they can be.
  template <class T>
  using Ids = std::conditional_t<std::is_trivially_copyable_v<T>, SmallVector<T>, std::vector<T>>;
  using HedgeSet = Ids<H>;
  using VertexArray = Ids<V>;

  struct VertexNode {
    AV attr;
    HedgeSet predhedge;
    HedgeSet succhedge;
  };
  struct HedgeNode {
    AH attr;
    VertexArray predvertex;
    VertexArray succvertex;
  };
  using VertexTable = IdentTable<V, VertexNode>;
  using HedgeTable = IdentTable<H, HedgeNode>;

  // `create`: empty tables, each with the requested size.
  SHGraph(std::int64_t size, Info info) : vertex_(size), hedge_(size), info_(std::move(info)) {}

  void add_vertex(const V& v, AV attr) {
    if (vertex_.mem(v))
      throw Failure("SHGraph.add_vertex: the vertex already exists (use replace_vertex)");
    vertex_.add(v, VertexNode{std::move(attr), {}, {}});
  }

  // Adds h to the successor set of every predecessor and to the predecessor
  // set of every successor, then the hyperedge node itself. A missing vertex
  // stops the operation: the sets already updated keep h, h is not added.
  void add_hedge(const H& h, AH attr, VertexArray pred, VertexArray succ) {
    if (hedge_.mem(h))
      throw Failure("SHGRaph.add_hedge: the hedge already exists (use replace_hedge)");
    for (const V& v : pred) sorted_insert(node_for_hedge(v).succhedge, h);
    for (const V& v : succ) sorted_insert(node_for_hedge(v).predhedge, h);
    hedge_.add(h, HedgeNode{std::move(attr), std::move(pred), std::move(succ)});
  }

  // Room for the given numbers of vertices and hyperedges (the layout does
  // not change).
  void reserve(std::size_t vertices, std::size_t hedges) {
    vertex_.reserve(vertices);
    hedge_.reserve(hedges);
  }

  bool is_vertex(const V& v) const { return vertex_.mem(v); }
  bool is_hedge(const H& h) const { return hedge_.mem(h); }
  std::size_t size_vertex() const { return vertex_.size(); }
  std::size_t size_hedge() const { return hedge_.size(); }

  AV& attrvertex(const V& v) { return vertex_.find(v).attr; }
  const AV& attrvertex(const V& v) const { return vertex_.find(v).attr; }
  AH& attrhedge(const H& h) { return hedge_.find(h).attr; }
  const AH& attrhedge(const H& h) const { return hedge_.find(h).attr; }
  Info& info() { return info_; }
  const Info& info() const { return info_; }

  const HedgeSet& succhedge(const V& v) const { return vertex_.find(v).succhedge; }
  const HedgeSet& predhedge(const V& v) const { return vertex_.find(v).predhedge; }
  const VertexArray& succvertex(const H& h) const { return hedge_.find(h).succvertex; }
  const VertexArray& predvertex(const H& h) const { return hedge_.find(h).predvertex; }

  // f(vertex, attr, predhedge, succhedge) for every vertex in table order.
  template <class F>
  void iter_vertex(F&& f) const {
    vertex_.iter([&](const V& v, const VertexNode& n) { f(v, n.attr, n.predhedge, n.succhedge); });
  }
  template <class F>
  void iter_vertex(F&& f) {
    vertex_.iter([&](const V& v, VertexNode& n) { f(v, n.attr, n.predhedge, n.succhedge); });
  }
  // f(hedge, attr, predvertex, succvertex) for every hyperedge in table order.
  template <class F>
  void iter_hedge(F&& f) const {
    hedge_.iter([&](const H& h, const HedgeNode& n) { f(h, n.attr, n.predvertex, n.succvertex); });
  }
  template <class F>
  void iter_hedge(F&& f) {
    hedge_.iter([&](const H& h, HedgeNode& n) { f(h, n.attr, n.predvertex, n.succvertex); });
  }

  // A graph with the same identifiers, sets, arrays and table layout whose
  // attributes are fv(v, attr), fh(h, attr) and finfo(info). finfo runs
  // first, then fh over the hyperedge table, then fv over the vertex table,
  // each in the table's mapping order.
  template <class FV, class FH, class FI>
  auto map(FV&& fv, FH&& fh, FI&& finfo) const {
    using AV2 = std::remove_cvref_t<std::invoke_result_t<FV&, const V&, const AV&>>;
    using AH2 = std::remove_cvref_t<std::invoke_result_t<FH&, const H&, const AH&>>;
    using Info2 = std::remove_cvref_t<std::invoke_result_t<FI&, const Info&>>;
    using Out = SHGraph<V, H, AV2, AH2, Info2>;
    Info2 info = finfo(info_);
    auto hedges = hedge_.map([&](const H& h, const HedgeNode& n) {
      return typename Out::HedgeNode{fh(h, n.attr), n.predvertex, n.succvertex};
    });
    auto vertices = vertex_.map([&](const V& v, const VertexNode& n) {
      return typename Out::VertexNode{fv(v, n.attr), n.predhedge, n.succhedge};
    });
    return Out(std::move(vertices), std::move(hedges), std::move(info));
  }

  // The tables themselves. Writing through them bypasses the graph's
  // bookkeeping; the iteration strategy uses it for its temporary entries.
  VertexTable& vertex_table() { return vertex_; }
  HedgeTable& hedge_table() { return hedge_; }
  const VertexTable& vertex_table() const { return vertex_; }
  const HedgeTable& hedge_table() const { return hedge_; }

  // Builds a graph from tables (used by `map`).
  SHGraph(VertexTable vertices, HedgeTable hedges, Info info)
      : vertex_(std::move(vertices)), hedge_(std::move(hedges)), info_(std::move(info)) {}

  // Dot output. print_vertex/print_hedge are Printer-like callables
  // (Formatter&, const V&) / (Formatter&, const H&) naming the nodes;
  // print_attrvertex/print_attrhedge are callables (Formatter&, const V&,
  // const AV&) / (Formatter&, const H&, const AH&) printing the labels. The
  // labels are printed into the shared string formatter.
  template <class PV, class PH, class PAV, class PAH>
  void print_dot(Formatter& fmt, const DotOptions<V, H>& opt, PV&& print_vertex, PH&& print_hedge,
                 PAV&& print_attrvertex, PAH&& print_attrhedge) const {
    auto print_name = [](Formatter& f, const std::string& quoted) { f.print_string(quoted); };
    // The printers may be plain functions, which a format argument cannot be.
    auto pv = [&](Formatter& f, const V& v) { print_vertex(f, v); };
    auto ph = [&](Formatter& f, const H& h) { print_hedge(f, h); };
    auto vertex_name = [&](const V& v) { return "\"" + dot_escape(tally::sprintf("%a", pv, v)) + "\""; };
    auto hedge_name = [&](const H& h) { return "\"" + dot_escape(tally::sprintf("%a", ph, h)) + "\""; };
    tally::fprintf(fmt, "digraph G {@.  @[<v>%s@ ", opt.style);
    if (!opt.title.empty())
      tally::fprintf(fmt, "1073741823 [%s,label=\"%s\"];@ ", opt.titlestyle, dot_escape(opt.title));
    vertex_.iter([&](const V& v, const VertexNode& n) {
      std::string name = vertex_name(v);
      const std::string style = opt.fvertexstyle ? opt.fvertexstyle(v) : opt.vertexstyle;
      print_attrvertex(str_formatter(), v, n.attr);
      std::string label = dot_escape(flush_str_formatter());
      tally::fprintf(fmt, "%a [%s,label=\"%s\"];@ ", print_name, name, style, label);
    });
    hedge_.iter([&](const H& h, const HedgeNode& n) {
      std::string name = hedge_name(h);
      const std::string style = opt.fhedgestyle ? opt.fhedgestyle(h) : opt.hedgestyle;
      print_attrhedge(str_formatter(), h, n.attr);
      std::string label = dot_escape(flush_str_formatter());
      tally::fprintf(fmt, "%a [%s,label=\"%s\"];@ ", print_name, name, style, label);
    });
    hedge_.iter([&](const H& h, const HedgeNode& n) {
      std::string hname = hedge_name(h);
      for (const V& v : n.predvertex)
        tally::fprintf(fmt, "%a -> %a;@ ", print_name, vertex_name(v), print_name, hname);
      for (const V& v : n.succvertex)
        tally::fprintf(fmt, "%a -> %a;@ ", print_name, hname, print_name, vertex_name(v));
    });
    fprintf_dynamic(fmt, "@]@.}@.");
  }

 private:
  VertexNode& node_for_hedge(const V& v) {
    if (VertexNode* n = vertex_.find_ptr(v)) return *n;
    throw Failure("SHGraph.add_hedge: origin vertex and/or destination hedge doesn't already exist");
  }

  VertexTable vertex_;
  HedgeTable hedge_;
  Info info_;
};

// `copy`: the same as `map`, with the graph last.
template <class FV, class FH, class FI, TableKey V, TableKey H, class AV, class AH, class Info>
auto copy(FV&& fv, FH&& fh, FI&& finfo, const SHGraph<V, H, AV, AH, Info>& g) {
  return g.map(std::forward<FV>(fv), std::forward<FH>(fh), std::forward<FI>(finfo));
}

}  // namespace tally
