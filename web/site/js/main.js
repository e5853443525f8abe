// The page: a game on the board, Vardel as opponent or analyst, notation in and out.
import { Game, readPgn } from './game.js';
import { chess960Start } from './position.js';
import { Board } from './board.js';
import { Clock } from './clock.js';
import { UciEngine } from './uci.js';
import { scoreText, speedText } from './score.js';

const ENGINE_LOAD_TIMEOUT_MS = 60000;
const LOG_LINES_KEPT = 1000;
// From the weakest level the engine offers to the strongest, each with the Elo it plays at.
const STRENGTH_NAMES = ['Beginner', 'Novice', 'Casual', 'Club player', 'Strong club player', 'Expert'];
const TYPED_TEXT_SHOWN = 40;
const LINE_PLIES_SHOWN = 16;
const ANALYSIS_REDRAW_MS = 100;

const $ = (id) => document.getElementById(id);

const state = {
  game: new Game(),
  mode: 'play',
  color: 'w',
  orientation: 'white',
  engine: null,
  engineName: 'Vardel',
  threads: 1,
  activity: 'loading',
  clock: null,
  flagged: null,
  lines: [],
  linesFen: null,
  promotion: null,
  searchToken: 0,
};

const board = new Board($('board'), (from, to) => boardMove(from, to));

// ---- messages, status and log --------------------------------------------------------------

function showMessage(text, kind = 'error') {
  const element = $('message');
  element.textContent = text;
  element.className = `message ${text ? kind : ''}`;
}

function updateStatus() {
  const element = $('status');
  if (state.activity === 'failed') return;
  if (!state.engine) {
    element.textContent = 'Loading the engine…';
    return;
  }
  const threads = `${state.threads} thread${state.threads === 1 ? '' : 's'}`;
  const activity = state.engine.busy ? 'thinking' : 'ready';
  element.textContent = `${state.engineName} · ${threads} · ${activity}`;
  element.className = `status ${activity}`;
}

const logLines = [];
let logTimer = null;
function logLine(line, direction) {
  if (line.startsWith('info currmove')) return;
  logLines.push(`${direction === 'out' ? '> ' : ''}${line}`);
  if (logLines.length > LOG_LINES_KEPT) logLines.splice(0, logLines.length - LOG_LINES_KEPT);
  if (line.startsWith('bestmove')) queueMicrotask(updateStatus);
  logTimer ??= setTimeout(() => {
    logTimer = null;
    $('engine-log').textContent = logLines.join('\n');
  }, 100);
}

// ---- the game's end ------------------------------------------------------------------------

function outcome() {
  return state.flagged ?? state.game.outcome();
}

function resultText(end) {
  if (!end) return '';
  const winner = end.result === '1-0' ? 'White wins' : end.result === '0-1' ? 'Black wins' : 'Draw';
  return `${end.result} · ${winner} (${end.reason})`;
}

// ---- drawing -------------------------------------------------------------------------------

function render() {
  const game = state.game;
  const asked = state.promotion;
  if (asked && (asked.fen !== game.fen() || asked.ply !== game.ply)) state.promotion = null;
  $('promotion').hidden = !state.promotion;
  const end = outcome();
  const playersTurn = state.mode === 'analyse' || game.position.turn === state.color;
  board.show(game.position, {
    lastMove: game.moves[game.ply - 1],
    movable: !end && playersTurn,
    orientation: state.orientation,
  });
  $('fen').textContent = game.fen();
  $('result').textContent = resultText(end);
  renderMoves();
  renderClocks();
  renderAnalysis();
  $('play-settings').hidden = state.mode !== 'play';
  $('analysis-settings').hidden = state.mode !== 'analyse';
  updateStatus();
}

function renderMoves() {
  const list = $('moves');
  list.replaceChildren();
  const game = state.game;
  let item = null;
  game.moves.forEach((move, i) => {
    const position = game.positions[i];
    if (!item || position.turn === 'w') {
      item = document.createElement('li');
      item.value = position.fullmoveNumber();
      list.append(item);
      if (position.turn === 'b') item.append(span('…', 'move'));
    }
    item.append(span(move.san, 'move'));
  });
  list.scrollTop = list.scrollHeight;
}

function span(text, className) {
  const element = document.createElement('span');
  element.className = className;
  element.textContent = text;
  return element;
}

function renderClocks() {
  const clock = state.clock;
  const top = $('clock-top');
  const bottom = $('clock-bottom');
  top.hidden = bottom.hidden = !clock;
  if (!clock) return;
  const bottomSide = state.orientation === 'white' ? 'w' : 'b';
  for (const [element, side] of [[bottom, bottomSide], [top, bottomSide === 'w' ? 'b' : 'w']]) {
    const who = side === state.color ? 'You' : state.engineName;
    element.textContent = `${side === 'w' ? 'White' : 'Black'} (${who}) ${Clock.format(clock.left(side))}`;
    element.classList.toggle('running', clock.running === side);
  }
}

function renderAnalysis() {
  const list = $('analysis');
  const summary = $('analysis-summary');
  if (state.mode !== 'analyse') {
    list.replaceChildren(span('Choose Analyse to see Vardel\'s lines.', 'hint'));
    summary.textContent = '';
    board.arrow(null);
    return;
  }
  if (outcome()) {
    list.replaceChildren(span('The game is over.', 'hint'));
    summary.textContent = '';
    board.arrow(null);
    return;
  }
  const turn = state.game.position.turn;
  if (state.linesFen !== state.game.fen()) state.lines = [];
  const items = state.lines.filter(Boolean).map((info) => {
    const item = document.createElement('li');
    const line = info.pv.slice(0, LINE_PLIES_SHOWN);
    item.dataset.pv = line.join(' ');
    item.append(span(scoreText(info.score, turn), 'score'), span(state.game.sanLine(line), 'line'));
    return item;
  });
  list.replaceChildren(...items);
  const best = state.lines[1];
  if (best) {
    summary.textContent = `depth ${best.depth ?? '?'} · ${speedText(best.nps)}`;
    const move = state.game.position.fromUci(best.pv[0]);
    board.arrow(move ? move.from : null, move?.to);
  } else {
    summary.textContent = state.engine ? '' : '(no engine)';
    board.arrow(null);
  }
}

// ---- the engine's turn and the analysis ------------------------------------------------------

function strengthOptions() {
  const value = $('strength').value;
  if (value === 'full') return { UCI_LimitStrength: false };
  return { UCI_LimitStrength: true, UCI_Elo: Number(value) };
}

let analysisRedraw = null;

function think() {
  const engine = state.engine;
  const game = state.game;
  const token = ++state.searchToken;
  state.lines = [];
  state.linesFen = game.fen();
  if (!engine) return;
  if (outcome()) {
    engine.cancel();
  } else if (state.mode === 'analyse') {
    engine.run({
      options: { UCI_Chess960: game.chess960, UCI_LimitStrength: false, MultiPV: Number($('line-count').value) },
      position: game.uciPosition(),
      go: 'go infinite',
      onInfo: (info) => {
        if (token !== state.searchToken) return;
        state.lines[info.multipv] = info;
        analysisRedraw ??= setTimeout(() => {
          analysisRedraw = null;
          renderAnalysis();
        }, ANALYSIS_REDRAW_MS);
      },
      onBestMove: updateStatus,
    });
  } else if (game.position.turn !== state.color) {
    engine.run({
      options: { UCI_Chess960: game.chess960, MultiPV: 1, ...strengthOptions() },
      position: game.uciPosition(),
      go: goCommand(),
      onBestMove: (word) => {
        updateStatus();
        if (token !== state.searchToken) return;
        const move = game.position.fromUci(word);
        if (!move) {
          showMessage(`Vardel answered "${word}", which is no legal move here.`);
          return;
        }
        makeMove(move);
      },
    });
  } else {
    engine.cancel();
  }
  updateStatus();
}

function goCommand() {
  const [kind, base, increment] = $('time-control').value.split(':');
  if (kind === 'move') return `go movetime ${base}`;
  const clock = state.clock;
  const ms = (side) => Math.round(clock.left(side));
  return `go wtime ${ms('w')} btime ${ms('b')} winc ${increment} binc ${increment}`;
}

// ---- moves -----------------------------------------------------------------------------------

function makeMove(move) {
  state.game.play(move);
  if (state.clock) {
    state.clock.stop({ moved: true });
    if (!outcome()) state.clock.start(state.game.position.turn);
  }
  render();
  think();
}

function playerMove(move) {
  if (outcome()) {
    showMessage('The game is over: start a new game, take back or analyse.');
    return false;
  }
  if (state.mode === 'play' && state.game.position.turn !== state.color) {
    showMessage('It is Vardel\'s move.');
    return false;
  }
  showMessage('');
  makeMove(move);
  return true;
}

function boardMove(from, to) {
  const candidates = state.game.position.moves().filter((move) =>
    move.from === from && (move.to === to || move.rook === to));
  if (candidates.length > 1) {
    // A pawn dropped on the last rank: the player picks the piece; the position waits meanwhile.
    state.promotion = { candidates, fen: state.game.fen(), ply: state.game.ply };
    render();
  } else if (!candidates[0] || !playerMove(candidates[0])) {
    render();
  }
}

function promote(event) {
  const piece = event.target.dataset?.piece;
  if (piece === undefined) return;
  const move = state.promotion?.candidates.find((candidate) => candidate.promotion === piece);
  state.promotion = null;
  if (!move || !playerMove(move)) render();
}

function typedMove(event) {
  event.preventDefault();
  const input = $('move-input');
  const text = input.value.trim();
  if (!text) return;
  const move = state.game.position.parse(text);
  if (!move) {
    const shown = text.length > TYPED_TEXT_SHOWN ? `${text.slice(0, TYPED_TEXT_SHOWN)}…` : text;
    showMessage(`"${shown}" is not a legal move here. Type SAN (Nf3, exd5, O-O, e8=Q) or coordinates (g1f3).`);
    return;
  }
  if (playerMove(move)) input.value = '';
}

// ---- games: new, loaded, taken back ------------------------------------------------------------

function resetClock() {
  const [kind, base, increment] = $('time-control').value.split(':');
  state.clock = state.mode === 'play' && kind === 'clock' ? new Clock(Number(base), Number(increment)) : null;
  if (state.clock && !outcome()) state.clock.start(state.game.position.turn);
}

function startGame(game) {
  state.game = game;
  state.flagged = null;
  if (state.mode === 'play') state.orientation = state.color === 'w' ? 'white' : 'black';
  resetClock();
  render();
  think();
}

function takeBack() {
  const game = state.game;
  if (game.ply === 0) return;
  let count = 1;
  if (state.mode === 'play' && game.position.turn === state.color && game.ply >= 2) count = 2;
  game.takeBack(count);
  if (state.flagged && state.clock && state.clock.left(state.flagged.loser) > 0) state.flagged = null;
  if (state.clock) {
    state.clock.stop();
    if (!outcome()) state.clock.start(game.position.turn);
  }
  showMessage('');
  render();
  think();
}

function loadFen(event) {
  event.preventDefault();
  const text = $('fen-input').value.trim();
  if (!text) return;
  try {
    startGame(new Game(text));
    showMessage('');
    $('fen-input').value = '';
  } catch (error) {
    showMessage(`This FEN was not loaded: ${error.message}.`);
  }
}

function loadPgn() {
  try {
    startGame(readPgn($('pgn').value));
    showMessage('PGN loaded.', 'info');
  } catch (error) {
    showMessage(`This PGN was not loaded: ${error.message}.`);
  }
}

function showPgn() {
  const game = state.game;
  if (state.mode === 'play') {
    const engineName = $('strength').value === 'full' ? state.engineName : `${state.engineName} (Elo ${$('strength').value})`;
    game.headers.White = state.color === 'w' ? 'Player' : engineName;
    game.headers.Black = state.color === 'b' ? 'Player' : engineName;
  }
  const end = outcome();
  $('pgn').value = game.pgn(end ? end.result : '*');
  $('pgn').select();
}

function tick() {
  const clock = state.clock;
  if (!clock || !clock.running) return;
  const side = clock.running;
  if (clock.left(side) <= 0 && !state.flagged) {
    clock.stop();
    const winner = side === 'w' ? 'Black' : 'White';
    state.flagged = { result: side === 'w' ? '0-1' : '1-0', reason: `${winner} wins on time`, loser: side };
    render();
    think();
    return;
  }
  renderClocks();
}

// ---- settings and the address --------------------------------------------------------------

function readAddress() {
  const parameters = new URLSearchParams(location.search);
  const problems = [];
  const mode = parameters.get('mode');
  if (mode !== null) {
    if (mode === 'play' || mode === 'analyse' || mode === 'analyze') state.mode = mode === 'play' ? 'play' : 'analyse';
    else problems.push('mode must be play or analyse');
  }
  const color = parameters.get('color');
  if (color !== null) {
    if (color === 'white' || color === 'black') state.color = color[0];
    else problems.push('color must be white or black');
  }
  const fen = parameters.get('fen');
  if (fen !== null) {
    try {
      state.game = new Game(fen);
    } catch (error) {
      problems.push(`the FEN was not loaded (${error.message}); the start position is shown`);
    }
  }
  document.querySelector(`input[name=mode][value=${state.mode}]`).checked = true;
  $('color').value = state.color === 'w' ? 'white' : 'black';
  state.orientation = state.mode === 'play' && state.color === 'b' ? 'black' : 'white';
  if (problems.length) showMessage(`In the address: ${problems.join('; ')}.`);
}

function offerStrengths(options) {
  const elo = options.get('UCI_Elo');
  if (!options.has('UCI_LimitStrength') || !elo || !(elo.max > elo.min)) return;
  const select = $('strength');
  const steps = STRENGTH_NAMES.length - 1;
  STRENGTH_NAMES.forEach((name, i) => {
    const value = Math.round((elo.min + ((elo.max - elo.min) * i) / steps) / 50) * 50;
    const clamped = Math.min(elo.max, Math.max(elo.min, value));
    select.add(new Option(`${name} (Elo ${clamped})`, String(clamped)), select.options.length - 1);
  });
}

function withTimeout(promise, ms, text) {
  let timer;
  const timeout = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(text)), ms); });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

async function loadEngine() {
  try {
    const { default: Vardel } = await import('../engine/entry.js');
    const raw = await withTimeout(Vardel(), ENGINE_LOAD_TIMEOUT_MS, 'the engine did not start in time');
    const engine = new UciEngine(raw, { onLine: logLine });
    await withTimeout(engine.start(), ENGINE_LOAD_TIMEOUT_MS, 'the engine did not answer "uci"');
    state.engineName = engine.name ?? 'Vardel';
    state.threads = raw.threads ? Math.max(1, Math.min(2, navigator.hardwareConcurrency || 1)) : 1;
    engine.setOption('Threads', state.threads);
    offerStrengths(engine.options);
    state.engine = engine;
    state.activity = 'ready';
    if (state.game.ply === 0) resetClock();
    render();
    think();
  } catch (error) {
    state.activity = 'failed';
    const element = $('status');
    element.textContent = `The engine could not be loaded: ${error?.message ?? error}. The board still works without it.`;
    element.className = 'status failed';
  }
}

function wire() {
  $('move-form').addEventListener('submit', typedMove);
  $('fen-form').addEventListener('submit', loadFen);
  $('load-pgn').addEventListener('click', loadPgn);
  $('show-pgn').addEventListener('click', showPgn);
  $('new-game').addEventListener('click', () => startGame(new Game()));
  $('new-960').addEventListener('click', () =>
    startGame(new Game(chess960Start(Math.floor(Math.random() * 960)), { chess960: true })));
  $('take-back').addEventListener('click', takeBack);
  $('promotion').addEventListener('click', promote);
  $('flip').addEventListener('click', () => {
    state.orientation = state.orientation === 'white' ? 'black' : 'white';
    render();
  });
  for (const radio of document.querySelectorAll('input[name=mode]')) {
    radio.addEventListener('change', () => {
      state.mode = radio.value;
      resetClock();
      render();
      think();
    });
  }
  $('color').addEventListener('change', () => {
    state.color = $('color').value[0];
    state.orientation = $('color').value;
    render();
    think();
  });
  $('time-control').addEventListener('change', () => {
    resetClock();
    render();
    think();
  });
  $('line-count').addEventListener('change', think);
  setInterval(tick, 100);
}

readAddress();
resetClock();
wire();
render();
loadEngine();
