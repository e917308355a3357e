// How a lister scans its text: byte by byte, or a block at a time with the processor's vector
// instructions, chosen once for the processor the program runs on.
#pragma once

#include <cstdint>

namespace dos {

// portable: byte by byte (or a piece at a time); sse2: thirty-two bytes a block, in two
// registers of sixteen; avx2: sixty-four bytes a block, in two registers of thirty-two; avx512:
// sixty-four bytes a block in one register, with AVX-512's byte instructions, VBMI and VBMI2
// (tabtype, which has no walk of its own for it, takes the AVX2 one there). All give the same
// bytes.
enum class ScanPath : std::uint8_t { portable, sse2, avx2, avx512 };

// The fastest path this processor runs.
ScanPath fastest_scan_path();

}  // namespace dos
