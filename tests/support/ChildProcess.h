#pragma once
// Runs a test's body in a forked child process, so that what the body does to
// the process (its environment, its limits, the plug-in's once-per-process
// state) stays in the child, and collects what the child wrote on standard error.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace gnasher::testing {

struct ChildResult {
    int exitCode = -1;
    std::string errors;  // what the child wrote on standard error
};

// The child's exit code is 0 when `body` returned true, 1 when it returned
// false, 128 + the signal when a signal ended it; -1 when no pipe could be made.
inline ChildResult inChildProcess(const std::function<bool()>& body) {
    int ends[2];
    if (pipe(ends) != 0) return {};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        dup2(ends[1], STDERR_FILENO);
        const bool ok = body();
        std::fflush(nullptr);
        _exit(ok ? 0 : 1);
    }
    close(ends[1]);
    ChildResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0) result.errors.append(buffer, static_cast<size_t>(n));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace gnasher::testing
