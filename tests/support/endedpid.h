#pragma once
// The pid of a process that has already ended, for files named after a
// writer that is gone.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nj::test {

inline pid_t endedPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

}  // namespace nj::test
