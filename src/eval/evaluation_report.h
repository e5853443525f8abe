// The evaluation of a board as a text for a human reader: the
// game's moves, the phase, the repetition count, a board diagram, the terms
// one per line and the evaluation itself at the end. Lines end in CR LF; the
// German labels are in code page 1252 (raw bytes, not UTF-8).
#pragma once

#include <string>

namespace vardel {

// Builds the report of p (with the moves of the record it records into)
// under the evaluation state. Changes nothing but the caches the terms keep
// (pawn table, evaluation cache, attack cache).
//
// The term lines are diagnostics, each computed on its own without lazy exits
// or phase conditions, and "Pins" and "Attacks" are measures the evaluation
// does not use; only the last line is the evaluation.
struct Position;
struct EvalState;

std::string evaluationReport(Position& p, EvalState& state);

} // namespace vardel
