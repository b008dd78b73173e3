#pragma once

// How much slower this program runs for a sanitizer's checks: the time bounds a normal build
// keeps are stretched by this factor in a sanitizer build. Header only, so that programs without
// the test support library use it too.

namespace lumivane::test
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int sanitizer_slowdown = 5;
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr int sanitizer_slowdown = 5;
 #else
inline constexpr int sanitizer_slowdown = 1;
 #endif
#else
inline constexpr int sanitizer_slowdown = 1;
#endif
} // namespace lumivane::test
