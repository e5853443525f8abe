// Depth-limited searches as an independent reading of the engine's rules
// computed them: every line a fresh engine sends after "position fen F" and
// "go depth N", up to and including "bestmove", with the values of time and
// nodes per second masked as T and X.
#pragma once

namespace vardel::test {

// The raw string begins right after the opening parenthesis and ends with the best move, so the
// text has no line feed at either end, and any indentation added inside it would become part of
// the expected output. Node counts run on across depths: 4855 after depth 4, 8901 at the first
// line of depth 5. Move numbers can start over within one depth. Here depth 5 scores e1g1 at 1,
// goes on to move 30, starts again at 1, and only then reports f3g5 at 30 before going on to moves
// 31 to 33. A comparison must therefore keep order and repeats.
inline constexpr const char* ITALIAN_D5 =
    R"(info time T depth 1 seldepth 2 nodes 246 nps X score cp 20 pv b1c3
info time T depth 2 seldepth 4 nodes 797 nps X score cp -4 pv b1c3 d7d6
info time T depth 3 seldepth 4 nodes 1243 nps X score cp 6 pv b1c3 d7d6
info time T depth 4 seldepth 6 nodes 4855 nps X score cp -2 pv e1g1 f8d6 b1c3 e8g8
info currmove e1g1 currmovenumber 1
info time T depth 5 seldepth 9 nodes 8901 nps X score cp 1 pv e1g1 f6e4 b1c3 e4c3 d2c3
info currmove d2d4 currmovenumber 2
info currmove e1f1 currmovenumber 3
info currmove b1a3 currmovenumber 4
info currmove c4b5 currmovenumber 5
info currmove h1f1 currmovenumber 6
info currmove h1g1 currmovenumber 7
info currmove c2c3 currmovenumber 8
info currmove g2g3 currmovenumber 9
info currmove b2b3 currmovenumber 10
info currmove h2h3 currmovenumber 11
info currmove c4e2 currmovenumber 12
info currmove a2a3 currmovenumber 13
info currmove h2h4 currmovenumber 14
info currmove a2a4 currmovenumber 15
info currmove c4b3 currmovenumber 16
info currmove b2b4 currmovenumber 17
info currmove g2g4 currmovenumber 18
info currmove c4d5 currmovenumber 19
info currmove f3h4 currmovenumber 20
info currmove c4f1 currmovenumber 21
info currmove f3g1 currmovenumber 22
info currmove e1e2 currmovenumber 23
info currmove f3d4 currmovenumber 24
info currmove c4a6 currmovenumber 25
info currmove c4e6 currmovenumber 26
info currmove c4f7 currmovenumber 27
info currmove f3e5 currmovenumber 28
info currmove c4d3 currmovenumber 29
info currmove f3g5 currmovenumber 30
info currmove e1g1 currmovenumber 1
info currmove d2d4 currmovenumber 2
info currmove e1f1 currmovenumber 3
info currmove b1a3 currmovenumber 4
info currmove c4b5 currmovenumber 5
info currmove h1f1 currmovenumber 6
info currmove h1g1 currmovenumber 7
info currmove c2c3 currmovenumber 8
info currmove g2g3 currmovenumber 9
info currmove b2b3 currmovenumber 10
info currmove h2h3 currmovenumber 11
info currmove c4e2 currmovenumber 12
info currmove a2a3 currmovenumber 13
info currmove h2h4 currmovenumber 14
info currmove a2a4 currmovenumber 15
info currmove c4b3 currmovenumber 16
info currmove b2b4 currmovenumber 17
info currmove g2g4 currmovenumber 18
info currmove c4d5 currmovenumber 19
info currmove f3h4 currmovenumber 20
info currmove c4f1 currmovenumber 21
info currmove f3g1 currmovenumber 22
info currmove e1e2 currmovenumber 23
info currmove f3d4 currmovenumber 24
info currmove c4a6 currmovenumber 25
info currmove c4e6 currmovenumber 26
info currmove c4f7 currmovenumber 27
info currmove f3e5 currmovenumber 28
info currmove c4d3 currmovenumber 29
info currmove f3g5 currmovenumber 30
info time T depth 5 seldepth 9 nodes 25191 nps X score cp 30 pv f3g5 d7d5 e4d5 f6d5 e1g1 d8g5 c4d5
info currmove b1c3 currmovenumber 31
info currmove d2d3 currmovenumber 32
info currmove d1e2 currmovenumber 33
bestmove f3g5)";
// This trace has no currmove lines; in all three traces they first appear at depth 5, and this
// search stops at 4. The longer line found at depth 3 is captures throughout (e2a6 b4c3 d2c3 h3g2
// f3g2 e6d5) and lowers the score from 152 to 109, while the best move stays e2a6.
inline constexpr const char* KIWIPETE_D4 =
    R"(info time T depth 1 seldepth 1 nodes 7024 nps X score cp 152 pv e2a6 b4c3
info time T depth 2 seldepth 2 nodes 7202 nps X score cp 152 pv e2a6 b4c3
info time T depth 3 seldepth 4 nodes 12951 nps X score cp 109 pv e2a6 b4c3 d2c3 h3g2 f3g2 e6d5
info time T depth 4 seldepth 5 nodes 16020 nps X score cp 109 pv e2a6 b4c3 d2c3 h3g2 f3g2 e6d5
bestmove e2a6)";
// The best move changes inside the last depth. Depth 6 first reports b4f4 at -24, goes on to move
// 11, starts over at move 1, and on reaching move 11 again reports b4c4 at -18. So one depth can
// give two score lines, and bestmove follows the later one.
inline constexpr const char* ENDGAME_D6 =
    R"(info time T depth 1 seldepth 2 nodes 39 nps X score cp 77 pv b4f4 h4g5
info time T depth 2 seldepth 4 nodes 95 nps X score cp 87 pv b4f4 h4g3 f4f7
info time T depth 3 seldepth 6 nodes 783 nps X score cp 48 pv b4f4 h4g3 f4f7 c7c5
info time T depth 4 seldepth 7 nodes 1569 nps X score cp 49 pv b4f4 h4g3 f4f7 c7c5 f7d7
info currmove b4f4 currmovenumber 1
info currmove e2e4 currmovenumber 2
info currmove e2e3 currmovenumber 3
info currmove b4b2 currmovenumber 4
info currmove b4b1 currmovenumber 5
info currmove a5a4 currmovenumber 6
info currmove b4b3 currmovenumber 7
info currmove a5a6 currmovenumber 8
info currmove b4e4 currmovenumber 9
info currmove b4d4 currmovenumber 10
info currmove b4c4 currmovenumber 11
info currmove b4a4 currmovenumber 12
info currmove g2g3 currmovenumber 13
info currmove g2g4 currmovenumber 14
info currmove b4f4 currmovenumber 1
info time T depth 5 seldepth 9 nodes 12989 nps X score cp -28 pv b4f4 h4g3 f4f6 g3g2 f6g6 g2f2 e2e4
info currmove e2e4 currmovenumber 2
info currmove e2e3 currmovenumber 3
info currmove b4b2 currmovenumber 4
info currmove b4b1 currmovenumber 5
info currmove a5a4 currmovenumber 6
info currmove b4b3 currmovenumber 7
info currmove a5a6 currmovenumber 8
info currmove b4e4 currmovenumber 9
info currmove b4d4 currmovenumber 10
info currmove b4c4 currmovenumber 11
info currmove b4a4 currmovenumber 12
info currmove g2g3 currmovenumber 13
info currmove g2g4 currmovenumber 14
info currmove b4f4 currmovenumber 1
info time T depth 6 seldepth 10 nodes 24853 nps X score cp -24 pv b4f4 h4g3 e2e3 c7c6 a5b6 c6b5 b6c6
info currmove e2e4 currmovenumber 2
info currmove e2e3 currmovenumber 3
info currmove b4b2 currmovenumber 4
info currmove b4b1 currmovenumber 5
info currmove a5a4 currmovenumber 6
info currmove b4b3 currmovenumber 7
info currmove a5a6 currmovenumber 8
info currmove b4e4 currmovenumber 9
info currmove b4d4 currmovenumber 10
info currmove b4c4 currmovenumber 11
info currmove b4f4 currmovenumber 1
info currmove e2e4 currmovenumber 2
info currmove e2e3 currmovenumber 3
info currmove b4b2 currmovenumber 4
info currmove b4b1 currmovenumber 5
info currmove a5a4 currmovenumber 6
info currmove b4b3 currmovenumber 7
info currmove a5a6 currmovenumber 8
info currmove b4e4 currmovenumber 9
info currmove b4d4 currmovenumber 10
info currmove b4c4 currmovenumber 11
info time T depth 6 seldepth 11 nodes 39368 nps X score cp -18 pv b4c4 h5c5 c4f4 h4g3 f4f7 g3g2 e2e4
info currmove b4a4 currmovenumber 12
info currmove g2g3 currmovenumber 13
info currmove g2g4 currmovenumber 14
bestmove b4c4)";

// One search to repeat and the text it must produce. The pointers refer to string literals, which
// live as long as the program, so nothing here is owned or freed.
struct ReferenceTrace {
    // The full six-field FEN, castling rights and move counters included.
    const char* fen;
    // The depth limit of the search, equal to the highest depth reported in the trace. Raising it
    // needs a newly computed trace, not just another number.
    int depth;
    // The expected lines joined by single line feeds. Output from a real engine process needs its
    // time and nps values replaced by T and X before comparing; RecordingListener already writes
    // them that way.
    const char* lines;
};

// Each row pairs a position with the trace computed for it at that depth, so the three values must
// change together. Node counts depend on what earlier searches left behind, so every row needs a
// fresh engine state. White is to move in all three positions, and only the first two have
// castling rights.
inline constexpr ReferenceTrace REFERENCE_TRACES[] = {
    {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", 5, ITALIAN_D5},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, KIWIPETE_D4},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 6, ENDGAME_D6},
};

} // namespace vardel::test
