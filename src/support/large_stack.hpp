// Runs the program's work on a thread with a large stack, so that deeply
// nested input (bounded by DepthGuard) does not exhaust the stack.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace tally {

// Runs `work` on a fresh thread with as large a stack as can be had (4 GiB
// at most; a quarter of the address space or data limit at most, so that
// the heap keeps the rest), waits for it and returns its result. Falls back
// to the calling thread if no thread can be created. DepthGuard follows the
// stack that the work actually got.
int run_with_large_stack(const std::function<int()>& work);

// The stack sizes to try, largest first, under the given limits of the
// address space and of the data segment (0: none).
std::vector<std::size_t> large_stack_sizes(std::size_t address_space_limit, std::size_t data_limit);

}  // namespace tally
