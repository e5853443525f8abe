// Whether the tests were built with a sanitizer. Sanitizer builds think many
// times slower: in fast real games they could lose on time, which says
// nothing about the conversation, so those games run in the Release build.
#pragma once

namespace vardel::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool SANITIZER_BUILD = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool SANITIZER_BUILD = true;
#else
inline constexpr bool SANITIZER_BUILD = false;
#endif
#else
inline constexpr bool SANITIZER_BUILD = false;
#endif

} // namespace vardel::test
