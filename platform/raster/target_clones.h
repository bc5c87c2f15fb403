// The hottest loops are built twice, for AVX2 and for any processor, and the loader picks
// one. A ThreadSanitizer build cannot run such a choice before its runtime is up, so it
// builds the plain one only.
#pragma once

#ifdef QUENLITH_NO_TARGET_CLONES
#define QUENLITH_AVX2_CLONES
#else
#define QUENLITH_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
