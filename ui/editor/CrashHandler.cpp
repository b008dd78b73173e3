/*
 * Writes a stack trace to a text file when the process crashes, then lets the crash take its
 * normal course. On Linux, BSD and macOS install prepares paths, a pipe and the unwinder in
 * advance and hooks the signals; handleCrash writes the report and passes the signal on. There the
 * trace runs through the pipe, which lets writeCrashReport change its line ends without
 * allocating. On other platforms the framework's crash hook and string functions do the work.
 */
#include "ui/editor/CrashHandler.h"

#include <utility>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <atomic>
 #include <cerrno>
 #include <csignal>
 #include <cstring>
 #include <execinfo.h>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace quarn::CrashHandler
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
namespace
{
    constexpr int crashSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS };
    constexpr int maxFrames = 128;
    constexpr size_t maxPath = 4096;

    // Everything the handler touches is made before any crash: paths resolved, the pipe that
    // turns the trace's line ends into CR LF opened, the unwinder loaded.
    char rootPath[maxPath] {};
    // Empty means there is nowhere to write, and writeCrashReport then returns at once.
    char crashPath[maxPath] {};
    int tracePipe[2] { -1, -1 };
    // Entry i belongs to crashSignals[i]; install fills it and handleCrash puts it back.
    struct sigaction previousActions[sizeof (crashSignals) / sizeof (crashSignals[0])] {};
    std::atomic<bool> installed { false };
    // Never cleared: a second crash, in another thread or inside the report itself, skips the
    // report and goes straight to the previous action.
    std::atomic<bool> handling { false };

    // Refuses a path that does not fit with its terminator, so 4095 bytes is the longest, rather
    // than cutting it to a different path.
    bool copyPath (char (&destination)[maxPath], const juce::String& path)
    {
        const auto* utf8 = path.toRawUTF8();
        const auto length = std::strlen (utf8);
        if (length + 1 > maxPath)
            return false;
        std::memcpy (destination, utf8, length + 1);
        return true;
    }

    void writeAll (int fd, const char* data, size_t size)
    {
        // A write may take only part of the data or be interrupted by a signal, so it goes on from
        // where it stopped. On other errors the rest is dropped.
        while (size > 0)
        {
            const auto written = ::write (fd, data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return;
            data += written;
            size -= (size_t) written;
        }
    }

    void handleCrash (int signal, siginfo_t*, void*)
    {
        if (! handling.exchange (true))
            writeCrashReport();

        for (size_t i = 0; i < std::size (crashSignals); ++i)
            if (crashSignals[i] == signal)
                ::sigaction (signal, &previousActions[i], nullptr);

        // Pending until this handler returns, then taken by the previous action; a fault
        // repeats by itself when the instruction runs again.
        ::raise (signal);
    }
} // namespace

void writeCrashReport()
{
    struct stat root {};
    if (crashPath[0] == 0 || ::stat (rootPath, &root) != 0 || ! S_ISDIR (root.st_mode))
        return;

    void* frames[maxFrames];
    const int count = ::backtrace (frames, maxFrames);

    char buffer[2048];
    // Empties the pipe of anything an earlier report left behind. This thread both fills and
    // drains the pipe, so both ends are non-blocking: a trace too long for it is cut short instead
    // of hanging the process.
    while (::read (tracePipe[0], buffer, sizeof (buffer)) > 0) {}
    ::backtrace_symbols_fd (frames, count, tracePipe[1]);

    const int fd = ::open (crashPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;

    // Twice the input size covers the worst case, 2048 line feeds becoming 4096 bytes.
    char out[sizeof (buffer) * 2];
    for (;;)
    {
        const auto got = ::read (tracePipe[0], buffer, sizeof (buffer));
        // The write end stays open, so an empty pipe shows as an error from the non-blocking read,
        // not as end of file.
        if (got <= 0)
            break;

        size_t used = 0;
        for (ssize_t i = 0; i < got; ++i)
        {
            if (buffer[i] == '\n')
                out[used++] = '\r';
            out[used++] = buffer[i];
        }
        writeAll (fd, out, used);
    }
    ::close (fd);
}

void install (const juce::File& userRoot)
{
    if (installed.exchange (true))
        return;

    if (! copyPath (rootPath, userRoot.getFullPathName()) || ! copyPath (crashPath, userRoot.getChildFile ("crash.txt").getFullPathName()))
    {
        // The first copy may have succeeded, so both are cleared.
        rootPath[0] = crashPath[0] = 0;
        return;
    }

    if (::pipe (tracePipe) != 0)
    {
        crashPath[0] = 0;
        return;
    }
    for (const int fd : tracePipe)
    {
        ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
        ::fcntl (fd, F_SETFD, FD_CLOEXEC);
    }

    // The first backtrace loads the unwinder, which allocates: never let that happen in a handler.
    void* frames[4];
    ::backtrace (frames, 4);

    struct sigaction action {};
    action.sa_sigaction = handleCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // Nothing further is blocked, so a different crash signal raised while the report is written
    // still gets through and finds handling set.
    sigemptyset (&action.sa_mask);

    for (size_t i = 0; i < std::size (crashSignals); ++i)
        ::sigaction (crashSignals[i], &action, &previousActions[i]);
}

bool isInstalled() { return installed.load(); }
#else
namespace
{
    juce::File crashFile;
    bool installed = false;
} // namespace

void writeCrashReport()
{
    // Existing CR LF pairs are reduced to LF first, otherwise they would turn into CR CR LF.
    if (crashFile.getParentDirectory().isDirectory())
        crashFile.appendText (juce::SystemStats::getStackBacktrace().replace ("\r\n", "\n").replace ("\n", "\r\n"), false, false);
}

void install (const juce::File& userRoot)
{
    if (std::exchange (installed, true))
        return;
    crashFile = userRoot.getChildFile ("crash.txt");
    // The hook takes a plain function pointer, so the lambda captures nothing and the file is kept
    // at namespace level.
    juce::SystemStats::setApplicationCrashHandler ([] (void*) { writeCrashReport(); });
}

bool isInstalled() { return installed; }
#endif
} // namespace quarn::CrashHandler
