// The processor check behind the choice of the scan path.
#include "dos/scan_path.h"

namespace dos {

ScanPath fastest_scan_path()
{
#if defined(__x86_64__)
    // The AVX2 and AVX-512 walks are also built with BMI1 and BMI2, which a few processors (and
    // virtual machines) with AVX2 do not offer.
    if (!__builtin_cpu_supports("bmi") || !__builtin_cpu_supports("bmi2"))
        return ScanPath::sse2;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt"))
        return ScanPath::avx512;
    if (__builtin_cpu_supports("avx2"))
        return ScanPath::avx2;
    return ScanPath::sse2;
#else
    return ScanPath::portable;
#endif
}

}  // namespace dos
