// A game: a start position and the moves played from it, with the result the rules give,
// and reading and writing PGN.
import { Position, STANDARD_START } from './position.js';

const SEVEN_TAGS = ['Event', 'Site', 'Date', 'Round', 'White', 'Black', 'Result'];

export class Game {
  // Throws an Error with a readable message for an illegal FEN.
  constructor(fen = STANDARD_START, { chess960 = false, headers = {} } = {}) {
    const start = new Position(fen);
    this.startFen = start.fen();
    this.chess960 = chess960 || !start.isStandardCastling();
    this.headers = headers;
    this.positions = [start];
    this.moves = [];
  }

  get position() {
    return this.positions[this.positions.length - 1];
  }

  get ply() {
    return this.moves.length;
  }

  fen() {
    return this.position.fen();
  }

  play(move) {
    this.positions.push(this.position.play(move));
    this.moves.push(move);
  }

  // Plays a typed move; returns the move or null when the text names no legal move.
  playText(text) {
    const move = this.position.parse(text);
    if (move) this.play(move);
    return move;
  }

  takeBack(count = 1) {
    for (let i = 0; i < count && this.moves.length > 0; i++) {
      this.moves.pop();
      this.positions.pop();
    }
  }

  // The UCI command that sets the engine to this game's current position.
  uciPosition() {
    const moves = this.moves.map((move, i) => this.positions[i].uci(move, this.chess960));
    const base = this.startFen === STANDARD_START ? 'position startpos' : `position fen ${this.startFen}`;
    return moves.length ? `${base} moves ${moves.join(' ')}` : base;
  }

  // The end of the game by the rules: { result, reason } or null while it goes on.
  outcome() {
    const position = this.position;
    if (position.moves().length === 0) {
      if (!position.inCheck()) return { result: '1/2-1/2', reason: 'stalemate' };
      return { result: position.turn === 'w' ? '0-1' : '1-0', reason: 'checkmate' };
    }
    if (position.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
    if (position.halfmoveClock() >= 100) return { result: '1/2-1/2', reason: 'fifty-move rule' };
    const key = position.repetitionKey();
    if (this.positions.filter((p) => p.repetitionKey() === key).length >= 3) {
      return { result: '1/2-1/2', reason: 'threefold repetition' };
    }
    return null;
  }

  // SAN of a line of UCI moves from the current position, stopping at the first move that is
  // not legal there (an engine line from an older position must never be shown as legal).
  sanLine(uciMoves) {
    let position = this.position;
    const sans = [];
    for (const word of uciMoves) {
      const move = position.fromUci(word);
      if (!move) break;
      const number = position.fullmoveNumber();
      if (position.turn === 'w') sans.push(`${number}.`);
      else if (sans.length === 0) sans.push(`${number}...`);
      sans.push(move.san);
      position = position.play(move);
    }
    return sans.join(' ');
  }

  pgn(result = this.outcome()?.result ?? '*') {
    const headers = { Event: 'Casual game', Site: 'Vardel web page', Date: '????.??.??', Round: '-',
      White: '?', Black: '?', ...this.headers, Result: result };
    if (this.startFen !== STANDARD_START) {
      if (this.chess960) headers.Variant = 'Chess960';
      headers.SetUp = '1';
      headers.FEN = this.startFen;
    }
    const order = [...SEVEN_TAGS, ...Object.keys(headers).filter((key) => !SEVEN_TAGS.includes(key))];
    const tags = order.map((key) => `[${key} "${String(headers[key]).replace(/[\\"]/g, '\\$&')}"]`);
    const words = [];
    this.moves.forEach((move, i) => {
      const position = this.positions[i];
      if (position.turn === 'w') words.push(`${position.fullmoveNumber()}.`);
      else if (i === 0) words.push(`${position.fullmoveNumber()}...`);
      words.push(move.san);
    });
    words.push(result);
    const lines = [];
    let line = '';
    for (const word of words) {
      if (line && line.length + 1 + word.length > 79) {
        lines.push(line);
        line = word;
      } else {
        line = line ? `${line} ${word}` : word;
      }
    }
    lines.push(line);
    return `${tags.join('\n')}\n\n${lines.join('\n')}\n`;
  }
}

// Reads the first game of a PGN text. Throws an Error that names the first move it cannot
// play; comments, variations, annotations and move numbers are skipped.
export function readPgn(text) {
  const headers = {};
  const source = String(text).replace(/\r\n?/g, '\n');
  const tagPattern = /^\s*\[(\w+)\s+"((?:[^"\\]|\\.)*)"\s*\]\s*$/gm;
  let match;
  let bodyStart = 0;
  while ((match = tagPattern.exec(source)) !== null) {
    headers[match[1]] = match[2].replace(/\\(.)/g, '$1');
    bodyStart = tagPattern.lastIndex;
  }
  let body = source.slice(bodyStart).replace(/\{[^}]*\}/g, ' ').replace(/;[^\n]*/g, ' ');
  let previous;
  do {
    previous = body;
    body = body.replace(/\([^()]*\)/g, ' ');
  } while (body !== previous);
  const words = body.split(/\s+/)
    .map((word) => word.replace(/^\d+\.+/, ''))
    .filter((word) => word && !/^\$\d+$/.test(word) && !/^(1-0|0-1|1\/2-1\/2|\*)$/.test(word));
  if (/\(|\)|\{|\}/.test(words.join(' '))) throw new Error('unbalanced comment or variation');
  const variant = (headers.Variant ?? '').toLowerCase();
  const chess960 = /960|fischer/.test(variant);
  if (variant && !chess960 && variant !== 'standard') throw new Error(`variant ${headers.Variant} is not supported`);
  const { Result: _result, SetUp: _setUp, FEN: fen, Variant: _variant, ...kept } = headers;
  const game = new Game(fen ?? STANDARD_START, { chess960, headers: kept });
  for (const word of words) {
    if (!game.playText(word)) throw new Error(`move ${game.position.fullmoveNumber()}: "${word}" is not legal here`);
  }
  return game;
}
