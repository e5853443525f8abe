// The start-up table sequence shared by the engine and its tools.
#include "engine/engine_tables.h"

#include "board/position.h"
#include "eval/eval_params.h"

namespace vardel {

void initEngineTables() {
    static const bool done = [] {
        initBoardTables();
        initEvalParams();
        return true;
    }();
    (void)done;
}

} // namespace vardel
