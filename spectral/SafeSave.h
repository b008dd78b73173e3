#pragma once

#include "spectral/FileStatus.h"
#include "spectral/GenericIO.h"

#include <memory>
#include <string>

namespace VedudIzura
{

// Output for a save that must not damage the file it replaces: the bytes go to a new
// temporary file in the target's folder, which replaces the target only after every write
// and the close succeeded. Without a commit the temporary file is removed again.
class SafeFileOutput
{
public:
    explicit SafeFileOutput (const std::string& target);
    ~SafeFileOutput();

    SafeFileOutput (const SafeFileOutput&) = delete;
    SafeFileOutput& operator= (const SafeFileOutput&) = delete;

    bool is_open() const { return out != nullptr; }
    GenericOut* output() { return out.get(); }

    // Closes the temporary file and renames it over the target: 0 "OK", else a write error
    // with the target unchanged.
    FileStatus commit();

private:
    void discard();

    std::string target;
    std::string temp_name;
    std::unique_ptr<StdioOut> out;
};

} // namespace VedudIzura
