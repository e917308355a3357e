// The tab expansion with vector instructions, one entry point for each instruction set.
#pragma once

#include "tabtype/expand.h"

namespace tabtype {

#if defined(__x86_64__)
Expansion expand_sse2(LineState& state, std::span<const char> bytes, std::span<char> out,
                      const volatile std::sig_atomic_t& stop_after_line);
// Only on a processor with AVX2.
Expansion expand_avx2(LineState& state, std::span<const char> bytes, std::span<char> out,
                      const volatile std::sig_atomic_t& stop_after_line);
#endif

}  // namespace tabtype
