// Runs a command and prints what it cost: wall seconds, CPU seconds (user + system) and peak resident
// memory. CPU time is the figure to compare on a busy machine: other programs stretch the wall time
// of a run but not the processor time it needs.
//   bench_measure COMMAND [ARG...]     prints: wall_s cpu_s user_s sys_s peak_MB exit_status (to stderr)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_measure COMMAND [ARG...]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(argv[1], argv + 1);
        std::perror("bench_measure: exec");
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) < 0) return 2;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    const double user = seconds(usage.ru_utime), sys = seconds(usage.ru_stime);
    std::fprintf(stderr, "%.3f %.3f %.3f %.3f %.1f %d\n", wall, user + sys, user, sys,
                 usage.ru_maxrss / 1024.0, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}
