// The hottest loops are built twice on x86-64, for AVX2 and for any processor of it, and the
// loader picks one. Other targets (arm64) have no such choice to make: their vectors are
// built once, for the target's own baseline. A ThreadSanitizer build cannot run the choice
// before its runtime is up, so it builds the plain one only. Neither way changes a pixel:
// the build turns floating-point contraction off, so no clone fuses a multiply and an add.
#pragma once

#if defined(__x86_64__) && !defined(QUENLITH_NO_TARGET_CLONES)
#define QUENLITH_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QUENLITH_AVX2_CLONES
#endif

// The same, with every call inlined into each clone, so that no routine of a hot loop is left
// out of line built for the plain processor only. Clang cannot flatten a cloned function; its
// builds here (the fuzzers) are not measured, so they clone without it.
#if defined(__clang__) && defined(__x86_64__) && !defined(QUENLITH_NO_TARGET_CLONES)
#define QUENLITH_AVX2_CLONES_FLATTENED QUENLITH_AVX2_CLONES
#else
#define QUENLITH_AVX2_CLONES_FLATTENED QUENLITH_AVX2_CLONES __attribute__((flatten))
#endif
