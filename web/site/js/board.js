// The board on screen: chessground draws it and takes the player's moves; the rules and the
// position stay with the game.
import { Chessground } from 'chessground';

export class Board {
  // onMove(from, to) is called when the player drops a piece on a legal square.
  constructor(element, onMove) {
    this.ground = Chessground(element, {
      coordinates: true,
      autoCastle: false,
      animation: { enabled: true, duration: 150 },
      movable: { free: false, color: undefined, showDests: true, events: { after: onMove } },
      premovable: { enabled: false },
      drawable: { enabled: true, visible: true },
    });
  }

  // position: a Position; movable: true when the player may move the side to move now.
  show(position, { lastMove, movable, orientation }) {
    const turnColor = position.turn === 'w' ? 'white' : 'black';
    const dests = new Map();
    if (movable) {
      for (const move of position.moves()) {
        const targets = dests.get(move.from) ?? [];
        for (const to of move.castle ? [move.to, move.rook] : [move.to]) {
          if (to !== move.from && !targets.includes(to)) targets.push(to);
        }
        dests.set(move.from, targets);
      }
    }
    this.ground.set({
      fen: position.fen().split(' ')[0],
      orientation,
      turnColor,
      check: position.inCheck() ? turnColor : false,
      lastMove: lastMove ? [lastMove.from, lastMove.castle ? lastMove.to : lastMove.to] : undefined,
      movable: { color: movable ? turnColor : undefined, dests },
    });
  }

  // Draws the engine's best move as an arrow (null removes it).
  arrow(from, to) {
    this.ground.setAutoShapes(from ? [{ orig: from, dest: to, brush: 'paleBlue' }] : []);
  }
}
