// The start-up tables every program of the project needs before it touches a
// board: bit tables, hash keys, attack tables with the position lock, and the
// evaluation's parameter sets. The engine runs the same steps inside
// initEngine (with the start position set between them); the tools, tests,
// benchmarks and fuzz targets call this once.
#pragma once

#include "board/position.h" // initBoardTables: the bit, key and attack tables

namespace vardel {

// initBoardTables, then the evaluation's parameter sets. Idempotent.
void initEngineTables();

} // namespace vardel
