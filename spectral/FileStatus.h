#pragma once

#include <string>

namespace VedudIzura
{

// Result of every load and save of the engine's files. Any code other than 0 is a failure.
struct FileStatus
{
    int code = 0;
    std::string message = "OK";

    bool ok() const { return code == 0; }

    static FileStatus success()        { return { 0, "OK" }; }
    static FileStatus no_such_file()   { return { 1, "No such file, device or directory" }; }
    static FileStatus invalid_format() { return { 2, "Invalid format" }; }
    static FileStatus parse_error()    { return { 3, "Parsing error" }; }
    // A save whose data did not all reach the file (write, close or rename failed, or a wave
    // had nothing to embed); the previous file of that name is left as it was.
    static FileStatus write_error()    { return { 4, "Write error" }; }
};

} // namespace VedudIzura
