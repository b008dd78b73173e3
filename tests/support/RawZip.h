#pragma once

// A zip of stored entries whose names are written byte for byte, as no archiver of the program
// writes them (JUCE's builder drops bytes that are not UTF-8): for archives with broken names.
// Header only, so the host tests, which do not link the test support library, can use it too.

#include <juce_core/juce_core.h>

#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

namespace lumivane::fixtures
{
inline juce::MemoryBlock rawZip (const std::vector<std::pair<std::string, std::string>>& entries)
{
    juce::MemoryOutputStream out, directory;
    for (const auto& entry : entries)
    {
        const auto& name = entry.first;
        const auto& data = entry.second;
        const auto offset = (int) out.getPosition();
        const auto crc = (int) crc32 (0, reinterpret_cast<const Bytef*> (data.data()), (uInt) data.size());
        const auto fields = [&] (juce::OutputStream& s) {
            s.writeShort (20); // version needed
            s.writeShort (0);  // flags
            s.writeShort (0);  // stored
            s.writeInt (0);    // time and date
            s.writeInt (crc);
            s.writeInt ((int) data.size());
            s.writeInt ((int) data.size());
            s.writeShort ((short) name.size());
            s.writeShort (0); // extra field
        };
        out.writeInt (0x04034b50);
        fields (out);
        out.write (name.data(), name.size());
        out.write (data.data(), data.size());

        directory.writeInt (0x02014b50);
        directory.writeShort (20); // version made by
        fields (directory);
        directory.writeShort (0); // comment
        directory.writeShort (0); // disk
        directory.writeShort (0); // internal attributes
        directory.writeInt (0);   // external attributes
        directory.writeInt (offset);
        directory.write (name.data(), name.size());
    }

    const auto directoryStart = (int) out.getPosition();
    out << directory.getMemoryBlock();
    out.writeInt (0x06054b50);
    out.writeShort (0);
    out.writeShort (0);
    out.writeShort ((short) entries.size());
    out.writeShort ((short) entries.size());
    out.writeInt ((int) directory.getDataSize());
    out.writeInt (directoryStart);
    out.writeShort (0);
    return out.getMemoryBlock();
}
} // namespace lumivane::fixtures
