#pragma once

#include <cstddef>
#include <string>

namespace VedudIzura
{

// SHA-256 of the bytes as 64 lower-case hex digits; blob keys of the tagged files.
std::string sha256_hex (const void* data, size_t length);

} // namespace VedudIzura
