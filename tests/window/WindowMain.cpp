// The window tests run inside a running application with an X server of their own: real
// top-level windows, pop-up menus and dialogs, driven through their peers.

#include "support/GTestApplication.h"
#include "support/TestEnvironment.h"

int main (int argc, char** argv)
{
    const auto home = lumivane::test::prepareTestHome();
    const int result = lumivane::test::runTestsInApplication (argc, argv, [home] { lumivane::test::prepareEngine (home); });
    home.deleteRecursively();
    return result;
}
