#pragma once
// For what another thread does in its own time: polls the condition in real
// time until it holds or the limit passes.
#include <chrono>
#include <functional>
#include <thread>

namespace nj::test {

inline bool eventually(const std::function<bool()>& condition, int limitMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace nj::test
