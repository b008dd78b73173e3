#pragma once

#include <juce_core/juce_core.h>

namespace quarn::Trash
{
// Moves a file or a folder (with its content) to the system trash, so that the deletion can be
// undone outside the program. On Linux and the BSDs this is the freedesktop.org trash of the
// user ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash): the item goes to files/ and a
// ".trashinfo" record with its old path and the time goes to info/, both folders created when
// missing. Elsewhere the framework's own trash call. False, with the item left in place, when it
// could not be moved.
bool moveToTrash (const juce::File& item);

// The freedesktop.org trash folder in use (Linux and the BSDs).
juce::File getTrashFolder();
} // namespace quarn::Trash
