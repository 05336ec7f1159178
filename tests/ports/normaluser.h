#pragma once
// Root passes the permission checks of devices (an exclusive terminal, file
// modes), so checks of those run in a child process as the user "nobody".
#include <sys/types.h>

#include <functional>

namespace nj::test {

enum class ChildOutcome { passed, failed, impossible };

// Runs check in a child that has dropped every privilege (or, when this
// process is not root, as the same user). impossible: the child could not
// become a normal user.
class NormalUserChild {
  public:
    explicit NormalUserChild(const std::function<bool()>& check);
    ~NormalUserChild();
    NormalUserChild(const NormalUserChild&) = delete;
    NormalUserChild& operator=(const NormalUserChild&) = delete;
    // Waits for the child to end.
    ChildOutcome wait();

  private:
    pid_t pid_ = -1;
};

inline ChildOutcome runAsNormalUser(const std::function<bool()>& check) {
    return NormalUserChild(check).wait();
}

}  // namespace nj::test
