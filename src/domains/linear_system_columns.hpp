// The variables of a linear system's columns, in increasing order: one block
// shared by every copy of a system until one of them changes its columns
// (copy on write), so that copying a system does not copy its variables and
// two systems derived from one another can tell in constant time that their
// columns are the same.
//
// A block also keeps data that its users derive from the variables alone
// (`derived`): computed on first use, shared by every system over the block,
// dropped when the columns change.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace tally {

namespace columns_detail {
// One address per type of derived data.
template <class D>
inline const char tag = 0;
}  // namespace columns_detail

template <class Var>
class SharedColumns {
 public:
  SharedColumns() : block_(empty_block()) {}

  std::size_t size() const noexcept { return block_->vars.size(); }
  bool empty() const noexcept { return block_->vars.empty(); }
  const Var& operator[](std::size_t i) const noexcept { return block_->vars[i]; }
  const Var* begin() const noexcept { return block_->vars.data(); }
  const Var* end() const noexcept { return block_->vars.data() + block_->vars.size(); }
  const std::vector<Var>& vars() const noexcept { return block_->vars; }

  // Whether both are the same block (then they hold the same variables).
  bool same(const SharedColumns& o) const noexcept { return block_ == o.block_; }

  void insert(std::size_t pos, const Var& v) {
    Block& b = own();
    b.vars.insert(b.vars.begin() + static_cast<std::ptrdiff_t>(pos), v);
  }
  void erase(std::size_t pos) {
    Block& b = own();
    b.vars.erase(b.vars.begin() + static_cast<std::ptrdiff_t>(pos));
  }
  void assign(std::vector<Var> vars) {
    auto b = std::make_shared<Block>();
    b->vars = std::move(vars);
    block_ = std::move(b);
  }

  // The data of type D derived from the variables: make (vars) on the first
  // call for this block, the same object afterwards. The holder keeps it
  // alive whatever happens to the columns later.
  template <class D, class F>
  std::shared_ptr<const D> derived(F&& make) const {
    const void* key = &columns_detail::tag<D>;
    for (const auto& [k, p] : block_->derived)
      if (k == key) return std::static_pointer_cast<const D>(p);
    auto d = std::make_shared<const D>(make(block_->vars));
    block_->derived.emplace_back(key, d);
    return d;
  }

 private:
  struct Block {
    std::vector<Var> vars;
    mutable std::vector<std::pair<const void*, std::shared_ptr<const void>>> derived;
  };

  static const std::shared_ptr<Block>& empty_block() {
    static const std::shared_ptr<Block> e = std::make_shared<Block>();
    return e;
  }
  // The block, made this system's own: copied when shared, its derived data dropped.
  Block& own() {
    if (block_.use_count() > 1) {
      auto b = std::make_shared<Block>();
      // Room for the one insertion that usually follows.
      b->vars.reserve(block_->vars.size() + 1);
      b->vars = block_->vars;
      block_ = std::move(b);
    } else {
      block_->derived.clear();
    }
    return *block_;
  }

  std::shared_ptr<Block> block_;
};

}  // namespace tally
