// The tick counter reads the steady clock; only the low 32 bits of the
// millisecond count are kept, so the value wraps after about 49.7 days.
#include "platform/tick_count.h"

#include <chrono>

namespace vardel {

std::uint32_t tickCount() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

} // namespace vardel
