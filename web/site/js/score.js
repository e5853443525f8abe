// Engine scores for people: centipawns as pawns, mate scores as "#N", from White's side.
const MATE_SCORE = 30200;
const MATE_BOUND = 30100;

// score: { unit: 'cp' | 'mate', value } from the side to move; turn: 'w' or 'b'.
export function scoreText(score, turn) {
  if (!score) return '';
  const sign = turn === 'w' ? 1 : -1;
  let mateIn = null;
  if (score.unit === 'mate') mateIn = score.value;
  else if (Math.abs(score.value) > MATE_BOUND) {
    const plies = MATE_SCORE - Math.abs(score.value);
    mateIn = Math.sign(score.value) * Math.ceil(plies / 2);
  }
  if (mateIn !== null) return `${mateIn * sign < 0 ? '-' : ''}#${Math.abs(mateIn)}`;
  const pawns = (sign * score.value) / 100;
  return `${pawns > 0 ? '+' : ''}${pawns.toFixed(2)}`;
}

export function speedText(nps) {
  if (!Number.isFinite(nps)) return '';
  if (nps >= 1e6) return `${(nps / 1e6).toFixed(1)} Mn/s`;
  if (nps >= 1e3) return `${Math.round(nps / 1e3)} kn/s`;
  return `${nps} n/s`;
}
