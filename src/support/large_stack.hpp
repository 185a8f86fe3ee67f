// Runs the program's work on a thread with a large stack, so that deeply
// nested input (bounded by DepthGuard) never exhausts the stack.
#pragma once

#include <functional>

namespace tally {

// Runs `work` on a fresh thread whose stack is large enough for
// DepthGuard::kLimit guarded frames, waits for it and returns its result.
// Falls back to the calling thread if no such thread can be created.
int run_with_large_stack(const std::function<int()>& work);

}  // namespace tally
