// Runs a program and writes the most resident memory it had, in KiB, to a file: the figure
// wait4 gives for a child of this small process. A child of a large process (a benchmark holding
// its corpus) would carry that process's resident set into its own ru_maxrss across its exec.
//
//   peak_of FILE PROGRAM [ARG]...   exits with PROGRAM's status (1 when it died of a signal)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: peak_of FILE PROGRAM [ARG]...\n", stderr);
        return 2;
    }
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
        std::perror(argv[2]);
        return 127;
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) {
        return 1;
    }
    if (std::FILE* out = std::fopen(argv[1], "w")) {
        std::fprintf(out, "%ld\n", usage.ru_maxrss);
        std::fclose(out);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
