// The engine object and the one way a worker is aimed at the game's board.
#include "engine/engine.h"

#include "engine/engine_tables.h"
#include "eval/eval_params.h"
#include "eval/evaluation.h"

namespace vardel {

// Members are built in the header's declaration order, so the references handed to the Brain name
// objects that already exist.
Engine::Engine()
    : position(emptyPosition(&game)),
      brain(transpositionTable, timeManager, game, position, positionLock, openingBook) {}

void Engine::start() {
    if (started_) return;
    initBoardTables();
    setStartPosition();
    brain.maxDepth.store(60);
    // The resumed thread sleeps until a turn is requested, so the evaluation parameters and the
    // book can still be loaded after it.
    brain.start();
    initEvalParams();
    openingBook.loadBook();
    started_ = true;
}

void Engine::rememberStaticScore() {
    EvalState& eval = brain.worker().eval;
    const int value = evaluate(position, eval, -MATE_SCORE, MATE_SCORE);
    eval.lastScore[position.sideToMove] = value;
    // The value is from the mover's side: +35 with Black to move stores 35 for Black and -35 for
    // White.
    eval.lastScore[position.sideToMove ^ 1] = -value;
}

bool Engine::setUpFresh(std::string_view fen) {
    brain.resetWorker();
    setStartPosition();
    // The tables kept here are the ones just emptied above. A refusal leaves the start position on
    // the board.
    if (!setPosition(fen, true)) return false;
    rememberStaticScore();
    return true;
}

SearchOutcome Engine::searchGameBoard(TimeControl& clock, int depth, SearchListener* listener) {
    SearchWorker& worker = brain.worker();
    SearchOrder order;
    order.listener = listener;
    order.clock = &clock;
    order.maxDepth = depth;
    aimWorker(worker, position, order);
    // aimWorker leaves this flag alone, so a stop from an earlier turn would otherwise carry into
    // this search.
    worker.stopRequested.store(false);
    clock.startMove(worker.pos, worker.eval, Move{}, 0, 0);
    SearchOutcome outcome;
    outcome.found = worker.searchBestMove(outcome.result);
    worker.listener = nullptr;
    position.copyBoardFrom(worker.pos);
    return outcome;
}

void aimWorker(SearchWorker& worker, const Position& gameBoard, const SearchOrder& order) {
    worker.setRoot(gameBoard);
    worker.listener = order.listener;
    worker.activeTimeControl = order.clock;
    worker.maxDepth = order.maxDepth;
    worker.nodeLimit = order.nodeLimit;
    worker.multiPv = order.multiPv;
    worker.level = order.level;
    worker.random = order.random;
    worker.searchMoveCount = order.searchMoveCount;
    // With a count of 0 the loop never reads searchMoves, which may then be null.
    for (int i = 0; i < order.searchMoveCount; ++i)
        worker.searchMoves[i] = order.searchMoves[i];
}

} // namespace vardel
