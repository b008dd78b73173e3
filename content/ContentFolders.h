#pragma once

#include <juce_core/juce_core.h>

namespace quarn
{
// The content library's two roots. Both can be moved by an environment variable so that tests
// and portable installs never touch the user's real folders:
//   LUMIVANE_FACTORY_ROOT  the factory root (default: $XDG_DATA_HOME/Sarvik/Resources/Lumivane Studio)
//   LUMIVANE_USER_ROOT     the user root    (default: <user application data>/Sarvik/Lumivane Studio)
namespace ContentFolders
{
    juce::File getFactoryRoot();
    juce::File getUserRoot();
    juce::File getFactorySourcesFolder();
    juce::File getUserSourcesFolder();

    // A folder's full path with a trailing separator, as the spectral engine takes it.
    juce::String withTrailingSeparator (const juce::File& folder);
} // namespace ContentFolders
} // namespace quarn
