// What the processor the program runs on offers, for the few loops written out for its wider registers.
#pragma once

namespace marksheet {

/// Whether the processor has AVX2, asked once, the first time a caller needs to know. A build for
/// another processor, or by a compiler that cannot ask, says no, and the callers take their plain loops.
inline bool HasAvx2() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
#else
    return false;
#endif
}

}  // namespace marksheet
