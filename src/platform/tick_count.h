// The millisecond tick counter: 32 bits, wrapping. Elapsed time is always
// computed as (now - start) in unsigned 32-bit arithmetic, which survives the wrap.
#pragma once

#include <cstdint>

namespace vardel {

std::uint32_t tickCount();

inline std::uint32_t ticksSince(std::uint32_t start, std::uint32_t now) {
    return now - start;
}

} // namespace vardel
