// An X server of its own for a test program that opens windows: starts Xvfb on a free display,
// points DISPLAY at it and stops it again. Header only, for programs that do not link the test
// support library (the VST3 host test).
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

namespace lumivane::test
{
class XvfbDisplay
{
public:
    // Xvfb picks the display itself and writes its number to a pipe once it accepts clients.
    XvfbDisplay()
    {
        int fds[2];
        if (pipe (fds) != 0)
            return;

        pid = fork();
        if (pid == 0)
        {
            // The server dies with the test program, however that ends, and holds none of its
            // output: a server left running would keep ctest waiting on the program's pipes.
            prctl (PR_SET_PDEATHSIG, SIGKILL);
            const int devNull = open ("/dev/null", O_RDWR);
            dup2 (devNull, STDIN_FILENO);
            dup2 (devNull, STDOUT_FILENO);
            dup2 (devNull, STDERR_FILENO);
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != fds[1])
                    close (fd);
            close (fds[0]);
            const auto fd = std::to_string (fds[1]);
            execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
                    (char*) nullptr);
            _exit (127);
        }
        close (fds[1]);

        std::string number;
        pollfd p { fds[0], POLLIN, 0 };
        while (pid > 0 && poll (&p, 1, 10000) > 0)
        {
            char c = 0;
            if (read (fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close (fds[0]);

        if (number.empty())
        {
            std::fprintf (stderr, "Xvfb did not start\n");
            stop();
            return;
        }
        name = ":" + number;
        setenv ("DISPLAY", name.c_str(), 1);
    }

    ~XvfbDisplay() { stop(); }

    bool isRunning() const { return ! name.empty(); }
    const std::string& getName() const { return name; }

private:
    void stop()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
            pid = -1;
        }
    }

    pid_t pid = -1;
    std::string name;

    XvfbDisplay (const XvfbDisplay&) = delete;
    XvfbDisplay& operator= (const XvfbDisplay&) = delete;
};
} // namespace lumivane::test
