#pragma once
// Runs a test's body in a forked child process, so that what the body does to
// the process (its environment, its limits, the plug-in's once-per-process
// state) stays in the child, and collects what the child wrote on standard error.
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace gnasher::testing {

struct ChildResult {
    int exitCode = -1;
    std::string errors;  // what the child wrote on standard error
    bool timedOut = false;  // the child was killed at the deadline
};

// The child's exit code is 0 when `body` returned true, 1 when it returned
// false, 128 + the signal when a signal ended it; -1 when no pipe could be made.
// With a deadline (seconds > 0) a child still running then is killed and
// the result marked timed out: a body that blocks fails instead of hanging
// the test.
inline ChildResult inChildProcess(const std::function<bool()>& body, double seconds = 0.0) {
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    char buffer[4096];
    for (;;) {
        int wait = -1;
        if (seconds > 0.0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                kill(child, SIGKILL);
                result.timedOut = true;
                break;
            }
            wait = static_cast<int>(left.count());
        }
        pollfd end{ends[0], POLLIN, 0};
        if (poll(&end, 1, wait) < 0) continue;
        if (end.revents == 0) continue;
        const ssize_t n = read(ends[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.errors.append(buffer, static_cast<size_t>(n));
    }
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace gnasher::testing
