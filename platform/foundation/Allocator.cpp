#include "platform/foundation/Allocator.h"

#include <cstdlib>  // defines __GLIBC__ under glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Whether malloc is a sanitizer's (GCC says so by a macro, clang by __has_feature).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KWL_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KWL_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace foundation {

void limitAllocatorArenas() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 2);
#endif
}

void releaseFreedMemory() {
#if defined(__GLIBC__) && !defined(KWL_SANITIZER_ALLOCATOR)
  malloc_trim(0);
#endif
}

}  // namespace foundation
