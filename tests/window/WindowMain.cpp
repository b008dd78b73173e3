// The window tests run inside a running application with an X server of their own: real
// top-level windows, pop-up menus and dialogs, driven through their peers.

#include "support/GTestApplication.h"
#include "support/TestEnvironment.h"

#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define LUMIVANE_WINDOW_TESTS_ASAN 1
 #endif
#endif

#if LUMIVANE_WINDOW_TESTS_ASAN
 #include <dlfcn.h>
 #include <link.h>

 #include <string>

// OpenGL under Xvfb leaks outside this program's code: JUCE 7.0.5 never frees the X visual list
// of each context it makes, and Mesa's software driver keeps buffers of every context to the end.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:XGetVisualInfo\nleak:_dri.so\n"; }

namespace
{
// The driver is unloaded when the application closes its display, before the leak check runs,
// and its allocations would then name no module to match: every loaded driver stays to the end.
struct KeepGraphicsDriversLoaded : testing::Environment
{
    void TearDown() override
    {
        dl_iterate_phdr (
            [] (dl_phdr_info* info, size_t, void*) {
                const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
                const std::string suffix = "_dri.so";
                if (name.size() > suffix.size() && name.compare (name.size() - suffix.size(), suffix.size(), suffix) == 0)
                    dlopen (name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                return 0;
            },
            nullptr);
    }
};
} // namespace
#endif

int main (int argc, char** argv)
{
#if LUMIVANE_WINDOW_TESTS_ASAN
    testing::AddGlobalTestEnvironment (new KeepGraphicsDriversLoaded());
#endif
    const auto home = lumivane::test::prepareTestHome();
    const int result = lumivane::test::runTestsInApplication (argc, argv, [home] { lumivane::test::prepareEngine (home); });
    home.deleteRecursively();
    return result;
}
