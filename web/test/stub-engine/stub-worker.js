import { Chess } from '../vendor/chess.js/chess.js';

const say = (line) => postMessage(line);
let board = new Chess();
let multiPv = 1;
let timer = null;
let deadline = null;

function lines(depth) {
  const moves = board.moves({ verbose: true });
  return moves.slice(0, multiPv).map((first, index) => {
    const copy = new Chess(board.fen());
    const pv = [];
    for (let ply = 0, move = first; ply < depth && move; ply++) {
      pv.push(move.from + move.to + (move.promotion ?? ''));
      copy.move(move);
      move = copy.moves({ verbose: true })[ply % 3];
    }
    return `info depth ${depth} seldepth ${depth} multipv ${index + 1} score cp ${30 - index * 10} nodes ${depth * 1000} nps 100000 time ${depth * 10} pv ${pv.join(' ')}`;
  });
}

function finish() {
  clearInterval(timer);
  timer = null;
  const move = board.moves({ verbose: true })[0];
  say(`bestmove ${move ? move.from + move.to + (move.promotion ?? '') : '(none)'}`);
}

onmessage = ({ data: line }) => {
  const words = line.split(' ');
  if (line === 'uci') {
    ['id name Vardel stub', 'id author Pellwick', 'option name Hash type spin default 16 min 1 max 256',
      'option name Threads type spin default 1 min 1 max 64', 'option name MultiPV type spin default 1 min 1 max 10',
      'option name UCI_Chess960 type check default false', 'option name UCI_LimitStrength type check default false',
      'option name UCI_Elo type spin default 1500 min 1320 max 2850', 'uciok'].forEach(say);
  } else if (line === 'isready') {
    say('readyok');
  } else if (words[0] === 'setoption' && words[2] === 'MultiPV') {
    multiPv = Number(words[4]);
  } else if (words[0] === 'position') {
    board = new Chess(words[1] === 'startpos' ? undefined : words.slice(2, 8).join(' '));
    const at = words.indexOf('moves');
    if (at > 0) for (const move of words.slice(at + 1)) board.move(move);
  } else if (words[0] === 'go') {
    let depth = 0;
    const movetime = words.includes('movetime') ? Number(words[words.indexOf('movetime') + 1]) : 300;
    deadline = words.includes('infinite') ? null : Date.now() + Math.min(movetime, 300);
    timer = setInterval(() => {
      lines(Math.min(++depth, 12)).forEach(say);
      if (deadline !== null && Date.now() >= deadline) finish();
    }, 50);
  } else if (line === 'stop' && timer) {
    finish();
  }
};
