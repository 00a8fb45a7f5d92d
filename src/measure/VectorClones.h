#pragma once

// Marks a hot loop to be compiled twice, for AVX2 and for the baseline, the processor choosing
// at load time: the release build targets the baseline, and these loops are where the wider
// vectors pay. Clang's and other targets' builds (the fuzzers) take the one baseline version.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define ZT_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZT_VECTOR_CLONES
#endif
