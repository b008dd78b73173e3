#pragma once

#include <juce_core/juce_core.h>

namespace quarn::CrashHandler
{
// Makes the crash signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS) append the crashing
// thread's stack trace, CR LF line ends, to "crash.txt" in userRoot (when that folder exists at
// the time of the crash), then hands the signal on to the action that was installed before.
// Installs once per process; later calls do nothing. Standalone program only: a plug-in must
// leave its host's handlers alone.
void install (const juce::File& userRoot);

bool isInstalled();

// The crash report of the calling thread, as the handler writes it; async-signal-safe.
void writeCrashReport();
} // namespace quarn::CrashHandler
