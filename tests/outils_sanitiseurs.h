// Whether this test program is built with the address or thread sanitizer: GCC says so with
// __SANITIZE_ADDRESS__ / __SANITIZE_THREAD__, clang only through __has_feature.
#pragma once

namespace ulma::essais {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSousSanitiseur = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSousSanitiseur = true;
#else
inline constexpr bool kSousSanitiseur = false;
#endif
#else
inline constexpr bool kSousSanitiseur = false;
#endif

}  // namespace ulma::essais
