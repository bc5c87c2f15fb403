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
