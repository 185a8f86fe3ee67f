/*
 * Instantiates the generic forward analysis over managed zones, handing the caller sole ownership
 * through the abstract interface.
 */
#include "analysis/classical_reachability.hpp"
#include "domains/dbm.hpp"
#include "domains/manage.hpp"

namespace tally {

static_assert(ManagedLattice<Manage<Dbm>>);

std::unique_ptr<ReachabilityAnalysis> make_zones_reachability() {
  return std::make_unique<ClassicalReachability<Manage<Dbm>>>();
}

}  // namespace tally
