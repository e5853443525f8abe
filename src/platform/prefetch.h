// Asking for memory before it is read: the search asks for the table slots
// of a node's children while it still works on the node.
#pragma once

namespace vardel {

// Whether prefetchInBatch reads the memory (and so needs an address that
// may be read) rather than only hinting at it.
#if defined(__EMSCRIPTEN__)
inline constexpr bool PREFETCH_IN_BATCH_READS = true;
#else
inline constexpr bool PREFETCH_IN_BATCH_READS = false;
#endif

// A hint that the line holding p is read soon; the processor does not wait
// for it, and p need not be readable. WebAssembly has no such hint, and a
// load in its place would hold the processor up until the line came: there
// it does nothing.
[[gnu::always_inline]] inline void prefetch(const void* p) {
#if defined(__EMSCRIPTEN__)
    (void)p;
#else
    __builtin_prefetch(p);
#endif
}

// The same for one of many lines asked for at once (the slots of all the
// moves of a list). In WebAssembly a read of one byte, dropped: the misses
// of the batch's reads overlap one another, so they cost about one wait
// together, where each child would otherwise wait for its own slot (about
// 9 % more nodes a second in the bench under Node). p must be readable there.
[[gnu::always_inline]] inline void prefetchInBatch(const void* p) {
#if defined(__EMSCRIPTEN__)
    (void)*static_cast<const volatile unsigned char*>(p);
#else
    __builtin_prefetch(p);
#endif
}

} // namespace vardel
