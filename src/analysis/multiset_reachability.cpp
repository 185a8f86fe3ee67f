/*
 * Instantiates the generic forward analysis over managed multisets, handing the caller sole
 * ownership through the abstract interface.
 */
#include "analysis/classical_reachability.hpp"
#include "domains/manage.hpp"
#include "domains/multiset.hpp"

namespace tally {

static_assert(ManagedLattice<Manage<Multiset>>);

std::unique_ptr<ReachabilityAnalysis> make_multiset_reachability() {
  return std::make_unique<ClassicalReachability<Manage<Multiset>>>();
}

}  // namespace tally
