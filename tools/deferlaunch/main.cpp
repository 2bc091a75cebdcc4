// deferlaunch PID FOLDER PROGRAM [ARGUMENT...]
//
// Started detached by the relay for a remote "Restart App": waits until process PID has ended,
// then starts PROGRAM with its arguments in FOLDER, in place of itself. No shell is involved.
// Gives up after ten minutes, so a relay that never ends does not leave it waiting for ever.

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int MaxWaitMs = 10 * 60 * 1000;

bool alive(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// A pidfd wakes us the moment the process ends; a kernel without one is asked four times a second.
bool waitForEnd(pid_t pid) {
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd watch{pidfd, POLLIN, 0};
        const int ready = ::poll(&watch, 1, MaxWaitMs);
        ::close(pidfd);
        return ready == 1;
    }
    if (errno == ESRCH)
        return true; // already gone
    for (int waited = 0; waited < MaxWaitMs; waited += 250) {
        if (!alive(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return !alive(pid);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: deferlaunch PID FOLDER PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    char* end = nullptr;
    const long pid = std::strtol(argv[1], &end, 10);
    if (*argv[1] == '\0' || *end != '\0' || pid <= 0) {
        std::fprintf(stderr, "deferlaunch: not a process id: %s\n", argv[1]);
        return 2;
    }
    ::setsid(); // outlive the relay's session
    if (!waitForEnd(pid_t(pid))) {
        std::fprintf(stderr, "deferlaunch: process %ld did not end\n", pid);
        return 1;
    }
    if (::chdir(argv[2]) != 0) {
        std::fprintf(stderr, "deferlaunch: %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    std::vector<char*> arguments(argv + 3, argv + argc);
    arguments.push_back(nullptr);
    ::execv(argv[3], arguments.data());
    std::fprintf(stderr, "deferlaunch: %s: %s\n", argv[3], std::strerror(errno));
    return 1;
}
