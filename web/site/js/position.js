// One chess position: chess.js knows the rules of the moves, this module adds castling in the
// form Chess960 needs (the king and a rook from wherever they start), which also covers the
// standard game. Positions are immutable; play() returns the next one.
import { Chess, validateFen } from 'chess.js';

const FILES = 'abcdefgh';
export const STANDARD_START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

const fileOf = (square) => FILES.indexOf(square[0]);
const squareAt = (file, rank) => FILES[file] + rank;
const backRank = (color) => (color === 'w' ? '1' : '8');
const opponent = (color) => (color === 'w' ? 'b' : 'w');

// A chess.js board of the FEN without castling rights (castling is ours).
function rulesBoard(placement, turn, enPassant, halfmoves, fullmoves) {
  const board = new Chess();
  board.load([placement, turn, '-', enPassant, halfmoves, fullmoves].join(' '), { skipValidation: true });
  return board;
}

function kingSquare(board, color) {
  return board.findPiece({ type: 'k', color })[0];
}

// Reads the castling field (KQkq, X-FEN or Shredder-FEN letters) into the castling rooks'
// squares; throws when a right names no rook beside the king on its back rank.
function readCastling(field, board) {
  const rooks = [];
  if (field === '-') return rooks;
  for (const letter of field) {
    const color = letter === letter.toUpperCase() ? 'w' : 'b';
    const rank = backRank(color);
    const king = kingSquare(board, color);
    if (!king || king[1] !== rank) throw new Error(`castling right ${letter} without a king on its back rank`);
    const isRook = (file) => {
      const piece = board.get(squareAt(file, rank));
      return piece && piece.type === 'r' && piece.color === color;
    };
    let file = -1;
    const upper = letter.toUpperCase();
    if (upper === 'K' || upper === 'Q') {
      const files = upper === 'K' ? [7, 6, 5, 4, 3, 2, 1] : [0, 1, 2, 3, 4, 5, 6];
      file = files.find((f) => (upper === 'K' ? f > fileOf(king) : f < fileOf(king)) && isRook(f)) ?? -1;
    } else if (FILES.includes(letter.toLowerCase())) {
      file = FILES.indexOf(letter.toLowerCase());
      if (!isRook(file)) file = -1;
    } else {
      throw new Error(`unknown castling letter ${letter}`);
    }
    if (file < 0) throw new Error(`castling right ${letter} without its rook`);
    const square = squareAt(file, rank);
    if (!rooks.includes(square)) rooks.push(square);
  }
  return rooks;
}

export class Position {
  // Throws an Error with a readable message when the FEN is not a legal position.
  constructor(fen) {
    const fields = String(fen).trim().split(/\s+/);
    if (fields.length === 4) fields.push('0', '1');
    if (fields.length !== 6) throw new Error('a FEN has six fields');
    const [placement, turn, castling, enPassant, halfmoves, fullmoves] = fields;
    const check = validateFen([placement, turn, '-', enPassant, halfmoves, fullmoves].join(' '));
    if (!check.ok) throw new Error(check.error.replace(/^Invalid FEN: /, ''));
    this.board = rulesBoard(placement, turn, enPassant, halfmoves, fullmoves);
    if (this.board.isAttacked(kingSquare(this.board, opponent(turn)), turn)) {
      throw new Error('the side not to move is in check');
    }
    if (!/^(-|[KQkqA-Ha-h]{1,4})$/.test(castling)) throw new Error('bad castling field');
    this.castlingRooks = readCastling(castling, this.board);
    this.turn = turn;
  }

  // The FEN with castling in X-FEN: K/Q for the outermost rook, the file letter otherwise,
  // which is the plain FEN in standard positions.
  fen() {
    const fields = this.board.fen({ forceEnpassantSquare: false }).split(' ');
    fields[2] = this.castlingField();
    return fields.join(' ');
  }

  castlingField() {
    const letters = [];
    for (const color of ['w', 'b']) {
      const king = kingSquare(this.board, color);
      const own = this.castlingRooks.filter((square) => square[1] === backRank(color));
      for (const side of ['K', 'Q']) {
        const rook = own.find((square) => (side === 'K') === (fileOf(square) > fileOf(king)));
        if (!rook) continue;
        const outer = FILES.slice(...(side === 'K' ? [fileOf(rook) + 1] : [0, fileOf(rook)]));
        const hidden = [...outer].some((file) => {
          const piece = this.board.get(file + backRank(color));
          return piece && piece.type === 'r' && piece.color === color;
        });
        const letter = hidden ? rook[0] : side.toLowerCase();
        letters.push(color === 'w' ? letter.toUpperCase() : letter);
      }
    }
    return letters.join('') || '-';
  }

  // True when the castling rights are those of a standard game (king on e, rooks on a/h).
  isStandardCastling() {
    return this.castlingRooks.every((rook) => {
      const king = kingSquare(this.board, rook[1] === '1' ? 'w' : 'b');
      return king[0] === 'e' && (rook[0] === 'a' || rook[0] === 'h');
    });
  }

  inCheck() {
    return this.board.inCheck();
  }

  // Every legal move: { from, to, promotion, san, castle, rook } (castle: 'O-O' or 'O-O-O').
  moves() {
    const plain = this.board.moves({ verbose: true }).map((move) => ({
      from: move.from, to: move.to, promotion: move.promotion, san: move.san,
    }));
    return plain.concat(this.castlingMoves());
  }

  castlingMoves() {
    if (this.board.inCheck()) return [];
    const us = this.turn;
    const rank = backRank(us);
    const king = kingSquare(this.board, us);
    const result = [];
    for (const rook of this.castlingRooks.filter((square) => square[1] === rank)) {
      const kingSide = fileOf(rook) > fileOf(king);
      const kingTo = squareAt(kingSide ? 6 : 2, rank);
      const rookTo = squareAt(kingSide ? 5 : 3, rank);
      const files = [fileOf(king), fileOf(rook), fileOf(kingTo), fileOf(rookTo)];
      let free = true;
      for (let file = Math.min(...files); file <= Math.max(...files); file++) {
        const square = squareAt(file, rank);
        if (square !== king && square !== rook && this.board.get(square)) free = false;
      }
      if (!free) continue;
      // The king's path is checked on a board without the king and the castling rook, since
      // the rook may have been the piece that blocked an attack on the king's new square.
      const bare = new Chess(this.board.fen(), { skipValidation: true });
      bare.remove(king);
      bare.remove(rook);
      const step = Math.sign(fileOf(kingTo) - fileOf(king));
      let safe = true;
      for (let file = fileOf(king); ; file += step) {
        if (bare.isAttacked(squareAt(file, rank), opponent(us))) safe = false;
        if (file === fileOf(kingTo)) break;
      }
      if (!safe) continue;
      const castle = kingSide ? 'O-O' : 'O-O-O';
      const move = { from: king, to: kingTo, rook, castle, san: castle };
      const after = this.play(move);
      move.san += after.board.isCheckmate() ? '#' : after.inCheck() ? '+' : '';
      result.push(move);
    }
    return result;
  }

  // The position after a legal move (one of moves()).
  play(move) {
    const next = Object.create(Position.prototype);
    const board = new Chess(this.board.fen(), { skipValidation: true });
    const us = this.turn;
    const rank = backRank(us);
    let castlingRooks = this.castlingRooks;
    if (move.castle) {
      board.remove(move.from);
      board.remove(move.rook);
      board.put({ type: 'k', color: us }, move.to);
      board.put({ type: 'r', color: us }, move.castle === 'O-O' ? 'f' + rank : 'd' + rank);
      const fields = board.fen().split(' ');
      fields[1] = opponent(us);
      fields[3] = '-';
      fields[4] = String(Number(fields[4]) + 1);
      if (us === 'b') fields[5] = String(Number(fields[5]) + 1);
      next.board = new Chess(fields.join(' '), { skipValidation: true });
      castlingRooks = castlingRooks.filter((square) => square[1] !== rank);
    } else {
      const piece = board.get(move.from);
      board.move({ from: move.from, to: move.to, promotion: move.promotion });
      next.board = board;
      castlingRooks = castlingRooks.filter((square) =>
        square !== move.from && square !== move.to && !(piece.type === 'k' && square[1] === rank));
    }
    next.castlingRooks = castlingRooks;
    next.turn = opponent(us);
    return next;
  }

  // The move in UCI notation; in Chess960 castling is the king taking its own rook.
  uci(move, chess960) {
    const to = move.castle && chess960 ? move.rook : move.to;
    return move.from + to + (move.promotion ?? '');
  }

  // Finds the legal move a UCI word names (also e1h1 for castling in either notation).
  fromUci(word) {
    const match = /^([a-h][1-8])([a-h][1-8])([qrbn]?)$/.exec(word);
    if (!match) return null;
    const [, from, to, promotion] = match;
    return this.moves().find((move) =>
      move.from === from && (move.to === to || move.rook === to) &&
      (move.promotion ?? '') === promotion) ?? null;
  }

  // Finds the legal move that a typed text names: SAN (Nf3, exd5, e8=Q, O-O, 0-0), or
  // coordinates (e2e4, e2-e4, e7e8q). Returns null when none does.
  parse(text) {
    const typed = String(text).trim().replace(/[+#!?]+$/, '');
    if (typed === '') return null;
    const legal = this.moves();
    const castle = /^[O0o](-[O0o]){1,2}$/.test(typed) ? (typed.length > 3 ? 'O-O-O' : 'O-O') : null;
    if (castle) return legal.find((move) => move.castle === castle) ?? null;
    const coordinates = /^([a-h][1-8])[-x]?([a-h][1-8])=?([qrbnQRBN]?)$/.exec(typed);
    if (coordinates) {
      const [, from, to, promotion] = coordinates;
      return this.fromUci(from + to + promotion.toLowerCase());
    }
    const bare = (san) => san.replace(/[+#]$/, '');
    const exact = legal.find((move) => bare(move.san) === typed);
    if (exact) return exact;
    try {
      const found = new Chess(this.board.fen(), { skipValidation: true }).move(typed, { strict: false });
      return legal.find((move) => !move.castle && move.from === found.from && move.to === found.to &&
        (move.promotion ?? '') === (found.promotion ?? '')) ?? null;
    } catch {
      return null;
    }
  }

  // The key that repetitions compare: pieces, side, castling and a capturable en-passant square.
  repetitionKey() {
    return this.fen().split(' ').slice(0, 4).join(' ');
  }

  halfmoveClock() {
    return Number(this.board.fen().split(' ')[4]);
  }

  fullmoveNumber() {
    return Number(this.board.fen().split(' ')[5]);
  }

  // The piece map chessground draws: square -> { role, color }.
  pieces() {
    const roles = { p: 'pawn', n: 'knight', b: 'bishop', r: 'rook', q: 'queen', k: 'king' };
    const map = new Map();
    for (const row of this.board.board()) {
      for (const piece of row) {
        if (piece) map.set(piece.square, { role: roles[piece.type], color: piece.color === 'w' ? 'white' : 'black' });
      }
    }
    return map;
  }

  isInsufficientMaterial() {
    return this.board.isInsufficientMaterial();
  }
}

// One of the 960 start positions (Scharnagl's numbering, 0 to 959; 518 is the standard one).
export function chess960Start(number) {
  const rank = new Array(8).fill(null);
  let n = number;
  rank[(n % 4) * 2 + 1] = 'b';
  n = Math.floor(n / 4);
  rank[(n % 4) * 2] = 'b';
  n = Math.floor(n / 4);
  const place = (piece, index) => {
    const empty = rank.map((p, i) => (p ? -1 : i)).filter((i) => i >= 0);
    rank[empty[index]] = piece;
  };
  place('q', n % 6);
  n = Math.floor(n / 6);
  const knights = [[0, 1], [0, 2], [0, 3], [0, 4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4]][n];
  place('n', knights[1]);
  place('n', knights[0]);
  for (const piece of ['r', 'k', 'r']) place(piece, 0);
  const black = rank.join('');
  return `${black}/pppppppp/8/8/8/8/PPPPPPPP/${black.toUpperCase()} w KQkq - 0 1`;
}
