/*
 * Holds the one definition of the per-phase evaluation parameter table.
 */
#include "board/parameter_set.h"

namespace vardel {

// Static storage, so all weights are zero until filled.
EvalParams evalParamSets[PHASE_COUNT];

} // namespace vardel
