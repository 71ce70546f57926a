#pragma once

// Memory kept for reuse (pooled blocks, free container slots, waiting
// buffers) is poisoned under AddressSanitizer, so that a use after free
// through it is still reported. QN_ASAN is defined in such a build.
#if defined(__SANITIZE_ADDRESS__)
#define QN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QN_ASAN 1
#endif
#endif

#ifdef QN_ASAN
#include <sanitizer/asan_interface.h>
#define QN_POISON(p, n) __asan_poison_memory_region((p), (n))
#define QN_UNPOISON(p, n) __asan_unpoison_memory_region((p), (n))
#else
#define QN_POISON(p, n) ((void)(p), (void)(n))
#define QN_UNPOISON(p, n) ((void)(p), (void)(n))
#endif
