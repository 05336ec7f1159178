#pragma once
// Bounds a system call that can sleep in the kernel for as long as another
// program pleases (PPCLAIM waits until the port is free).
#include <functional>

namespace nj::ports {

// Runs call and interrupts it after limitMs with a signal to this thread.
// Returns what call returned; when the limit ended it, -1 with errno ETIMEDOUT.
int callWithTimeLimit(int limitMs, const std::function<int()>& call);

}  // namespace nj::ports
