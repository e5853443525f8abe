// Tests the built page the way people use it: served by our server with and without the
// cross-origin isolation headers, driven in Debian's headless Chromium, with the real engine.
//
//   node web/test/run.mjs SITEDIR SCREENSHOTDIR [NAME-FILTER]
//
// Ends with "N passed, N failed"; the exit code is 1 when a test failed.
import { mkdtempSync, mkdirSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { Chess } from 'chess.js';
import { request as httpRequest } from 'node:http';
import { startServer } from '../server/serve.mjs';

const [siteDir, screenshotDir, filter = ''] = process.argv.slice(2);
if (!siteDir || !screenshotDir) {
  console.error('usage: run.mjs SITEDIR SCREENSHOTDIR [NAME-FILTER]');
  process.exit(2);
}

const CHROMIUM = process.env.CHROMIUM ?? '/usr/bin/chromium';
const ENGINE_START_MS = 60000;
const STEP_MS = 20000;
const START_FEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
// After 1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5: both sides may castle.
const ITALIAN_FEN = 'r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4';

const tests = [];
const test = (name, run) => tests.push({ name, run });

function check(condition, message) {
  if (!condition) throw new Error(message);
}

// ---- the browser and its pages -------------------------------------------------------------

let browser;
const servers = {};
let openPages = [];

async function openPage(mode, query = '', { width = 1280, height = 800, blockEngine = false } = {}) {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  page.on('request', (request) => {
    const url = request.url();
    if (!/^(data|blob):/.test(url) && !url.startsWith(servers[mode].url)) problems.push(`outside request: ${request.url()}`);
  });
  if (blockEngine) {
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (request.url().includes('/engine/')) request.respond({ status: 404, body: 'not here' });
      else request.continue();
    });
  }
  page.problems = problems;
  openPages.push(page);
  await page.setViewport({ width, height });
  await page.goto(servers[mode].url + query, { waitUntil: 'load' });
  return page;
}

// A GET with the path sent exactly as written (fetch would normalise the dots away).
function rawGet(base, urlPath) {
  const { hostname, port } = new URL(base);
  return new Promise((resolve, reject) => {
    const request = httpRequest({ hostname, port, path: urlPath, method: 'GET' }, (response) => {
      response.resume();
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers }));
    });
    request.on('error', reject);
    request.end();
  });
}

const text = (page, testId) => page.$eval(`[data-testid="${testId}"]`, (element) => element.textContent);
const value = (page, testId) => page.$eval(`[data-testid="${testId}"]`, (element) => element.value);

async function waitFor(page, predicate, what, timeout = STEP_MS, ...args) {
  try {
    await page.waitForFunction(predicate, { timeout, polling: 100 }, ...args);
  } catch {
    const status = await text(page, 'status').catch(() => '?');
    throw new Error(`timed out waiting for ${what} (status: ${status})`);
  }
}

const waitForEngine = (page) => waitFor(page,
  () => /· (ready|thinking)$/.test(document.querySelector('[data-testid=status]').textContent),
  'the engine to start', ENGINE_START_MS);

async function typeMove(page, move) {
  const input = await page.$('[data-testid=move-input]');
  await input.click({ clickCount: 3 });
  await input.type(move);
  await page.keyboard.press('Enter');
}

// Drags a piece with the mouse from one square to another, as a player does.
async function drag(page, from, to) {
  const box = await (await page.$('[data-testid=board] cg-board')).boundingBox();
  const white = await page.$eval('[data-testid=board]', (board) => board.classList.contains('orientation-white'));
  const point = (square) => {
    const file = square.charCodeAt(0) - 97;
    const rank = Number(square[1]) - 1;
    const column = white ? file : 7 - file;
    const row = white ? 7 - rank : rank;
    return [box.x + ((column + 0.5) * box.width) / 8, box.y + ((row + 0.5) * box.height) / 8];
  };
  await page.mouse.move(...point(from));
  await page.mouse.down();
  await page.mouse.move(...point(to), { steps: 8 });
  await page.mouse.up();
}

async function engineLog(page) {
  await new Promise((resolve) => setTimeout(resolve, 150));
  return (await text(page, 'engine-log')).split('\n');
}

// The analysis lines shown: { pv: UCI words, san: SAN words without move numbers, score }.
const analysisLines = (page) => page.$$eval('[data-testid=analysis] li', (items) => items.map((item) => ({
  pv: item.dataset.pv.split(' '),
  san: item.querySelector('.line').textContent.split(' ').filter((word) => !/^\d+\.+$/.test(word)),
  score: item.querySelector('.score').textContent,
})));

// Replays a line with chess.js; returns the SAN of each move, or throws at an illegal one.
function replay(fen, uciMoves) {
  const board = new Chess(fen);
  return uciMoves.map((word) => {
    const move = board.move({ from: word.slice(0, 2), to: word.slice(2, 4), promotion: word[4] });
    return move.san;
  });
}

function checkLinesLegal(fen, lines) {
  for (const line of lines) {
    let sans;
    try {
      sans = replay(fen, line.pv);
    } catch (error) {
      throw new Error(`line ${line.pv.join(' ')} is not legal in ${fen}: ${error.message}`);
    }
    check(line.san.join(' ') === sans.slice(0, line.san.length).join(' ') && line.san.length > 0,
      `shown SAN "${line.san.join(' ')}" is not the line ${sans.join(' ')}`);
    check(/^[+-]?(\d+\.\d\d|#\d+)$/.test(line.score), `score "${line.score}" is not a score`);
  }
}

// ---- threads and stopping ------------------------------------------------------------------

test('cross-origin isolated: two threads', async () => {
  const page = await openPage('isolated');
  await waitForEngine(page);
  check(await page.evaluate(() => crossOriginIsolated) === true, 'page is not cross-origin isolated');
  const status = await text(page, 'status');
  check(status.includes('2 threads'), `status "${status}" does not show two threads`);
  const log = await engineLog(page);
  check(log.includes('> setoption name Threads value 2'), 'Threads was not set to 2');
  // Strength levels are offered exactly when the engine lists UCI_LimitStrength and UCI_Elo.
  const levels = await page.$$eval('#strength option', (options) => options.map((option) => option.textContent));
  const listed = log.some((line) => line.startsWith('option name UCI_Elo ')) &&
    log.some((line) => line.startsWith('option name UCI_LimitStrength '));
  check(levels.at(-1) === 'Full strength', 'no full strength');
  check(listed ? levels.length > 2 && levels.slice(0, -1).every((level) => /^[A-Z][a-z ]+ \(Elo \d+\)$/.test(level)) : levels.length === 1,
    `strength levels ${levels.join(', ')} do not match the engine's options`);
});

test('the server: isolation headers, types, and no path outside the folder', async () => {
  const cases = [
    ['/', 200, 'text/html; charset=utf-8'],
    ['/js/main.js', 200, 'text/javascript; charset=utf-8'],
    ['/engine/entry.js', 200, 'text/javascript; charset=utf-8'],
    ['/no-such-file', 404, null],
    ['/../../../etc/passwd', 404, null],
    ['/%2e%2e/%2e%2e/etc/passwd', 404, null],
    ['/..%2f..%2fetc/passwd', 404, null],
    ['/..%5c..%5cetc/passwd', 403, null],
    ['/%E0%A4%A', 403, null],
  ];
  for (const [mode, isolated] of [['isolated', true], ['plain', false]]) {
    for (const [urlPath, status, type] of cases) {
      const response = await rawGet(servers[mode].url, urlPath);
      check(response.status === status, `${mode} ${urlPath}: status ${response.status}, not ${status}`);
      if (type) check(response.headers['content-type'] === type, `${urlPath}: type ${response.headers['content-type']}`);
      const headers = [response.headers['cross-origin-opener-policy'], response.headers['cross-origin-embedder-policy']];
      check(isolated ? headers.join() === 'same-origin,require-corp' : headers.every((h) => h === undefined),
        `${mode} ${urlPath}: isolation headers ${headers.join()}`);
    }
  }
  check((await rawGet(servers.plain.url, '/engine/')).status === 404, 'a folder without index.html is listed');
  const wasm = readdirSync(path.join(siteDir, 'engine')).find((name) => name.endsWith('.wasm'));
  const type = (await rawGet(servers.plain.url, `/engine/${wasm}`)).headers['content-type'];
  check(type === 'application/wasm', `${wasm} is served as ${type}`);
});

// Every "go" gets exactly one "bestmove", and none comes without a "go".
function checkOneBestMovePerGo(log) {
  let searching = false;
  for (const line of log) {
    if (line.startsWith('> go')) {
      check(!searching, `a new go before the last one's bestmove: ${line}`);
      searching = true;
    } else if (line.startsWith('bestmove')) {
      check(searching, `a bestmove without a go: ${line}`);
      searching = false;
    }
  }
  check(!searching, 'the last go has no bestmove');
}

test('plain server: one thread, and stop answers every search', async () => {
  const page = await openPage('plain', '?color=black');
  await page.select('#time-control', 'move:10000');
  await waitForEngine(page);
  check(await page.evaluate(() => crossOriginIsolated) === false, 'page is cross-origin isolated');
  check((await text(page, 'status')).includes('1 thread ·'), 'status does not show one thread');
  check(!(await engineLog(page)).some((line) => /Threads value [^1]/.test(line)), 'more threads asked for');

  // A long "go movetime", then "go infinite", each stopped by the page.
  await waitFor(page, () => document.querySelector('#engine-log').textContent.includes('> go movetime 10000'),
    'go movetime 10000');
  const stopped = Date.now();
  await page.click('input[name=mode][value=analyse]');
  await waitFor(page, () => document.querySelectorAll('[data-testid=analysis] li').length > 0, 'analysis lines');
  check(Date.now() - stopped < 8000, 'the movetime search was not stopped');
  await page.select('#color', 'white');
  await page.click('input[name=mode][value=play]');
  await waitFor(page, () => document.querySelector('[data-testid=status]').textContent.endsWith('ready'),
    'the engine to be ready after stop');
  const log = (await engineLog(page)).filter((line) => !line.startsWith('info'));
  checkOneBestMovePerGo(log);
  const movetime = log.indexOf('> go movetime 10000');
  check(log.indexOf('> stop', movetime) > movetime, 'the movetime search was not stopped');
  const infinite = log.lastIndexOf('> go infinite');
  check(log[infinite + 1] === '> stop' && log[infinite + 2].startsWith('bestmove '),
    `go infinite was not stopped: ${log.slice(infinite).join(' | ')}`);
});

// ---- analysis ------------------------------------------------------------------------------

test('analysis: three legal lines that follow the moves, arrow, screenshots', async () => {
  const page = await openPage('isolated', `?mode=analyse&fen=${encodeURIComponent(ITALIAN_FEN)}`);
  await waitForEngine(page);
  check(await text(page, 'fen') === ITALIAN_FEN, 'the FEN from the address is not shown');
  await waitFor(page, () => document.querySelectorAll('[data-testid=analysis] li').length === 3, 'three lines');
  checkLinesLegal(ITALIAN_FEN, await analysisLines(page));
  check(await page.$('[data-testid=board] svg line, [data-testid=board] svg path') !== null, 'no arrow drawn');

  await typeMove(page, 'O-O');
  const after = 'r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 4';
  await waitFor(page, (fen) => document.querySelector('[data-testid=fen]').textContent === fen, 'castling', STEP_MS, after);
  await waitFor(page, () => document.querySelectorAll('[data-testid=analysis] li').length === 3, 'new lines');
  await waitFor(page, () => /depth ([4-9]|\d\d)/.test(document.querySelector('#analysis-summary').textContent),
    'depth 4');
  checkLinesLegal(after, await analysisLines(page));

  await page.screenshot({ path: path.join(screenshotDir, 'page-1280x800.png') });
  await page.setViewport({ width: 390, height: 844 });
  await new Promise((resolve) => setTimeout(resolve, 300));
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  check(overflow <= 0, `the page is ${overflow}px wider than a 390px screen`);
  await page.screenshot({ path: path.join(screenshotDir, 'page-390-mobile.png') });
});

test('moves dragged on the board, a promotion picked, the board flipped', async () => {
  const page = await openPage('plain', `?mode=analyse&fen=${encodeURIComponent('7k/1P6/8/8/8/8/P7/K7 w - - 0 1')}`);
  await waitForEngine(page);
  await drag(page, 'b7', 'b8');
  await waitFor(page, () => !document.querySelector('[data-testid=promotion]').hidden, 'the promotion choice');
  await page.click('[data-testid=promotion] button[data-piece=n]');
  check(await text(page, 'fen') === '1N5k/8/8/8/8/8/P7/K7 b - - 0 1', 'the knight promotion was not played');
  await page.click('#flip');
  // The board turns at its next redraw: drag only once it has.
  await waitFor(page, () => document.querySelector('[data-testid=board]').classList.contains('orientation-black'),
    'the board to turn');
  await drag(page, 'h8', 'h7');
  await waitFor(page, (fen) => document.querySelector('[data-testid=fen]').textContent === fen,
    'the dragged move on the flipped board', STEP_MS, '1N6/7k/8/8/8/8/P7/K7 w - - 1 2');
  await drag(page, 'b8', 'b5');
  check(await text(page, 'fen') === '1N6/7k/8/8/8/8/P7/K7 w - - 1 2', 'an illegal drag changed the position');
});

// ---- playing ------------------------------------------------------------------------------

test('a short game by typed moves, take back and PGN out', async () => {
  const page = await openPage('isolated', '?mode=play&color=white');
  await page.select('#time-control', 'move:1000');
  await waitForEngine(page);
  // Vardel plays at the weakest level it offers, when it offers levels.
  const level = await page.$eval('#strength', (select) => select.options[0].value);
  await page.select('#strength', level);
  await page.evaluate(() => {
    window.playedMoves = () => [...document.querySelectorAll('[data-testid=moves] .move')]
      .map((item) => item.textContent).filter((san) => san !== '…');
  });
  const board = new Chess();
  const typed = ['e4', 'g1f3', 'Bc4'];
  for (let i = 0; i < typed.length; i++) {
    // Our move if legal, else the first legal one in coordinates.
    let move = typed[i];
    try {
      new Chess(board.fen()).move(move);
    } catch {
      const first = board.moves({ verbose: true })[0];
      move = first.from + first.to;
    }
    await typeMove(page, move);
    await waitFor(page, (count) => playedMoves().length === count &&
      document.querySelector('[data-testid=fen]').textContent.split(' ')[1] === 'w',
    `Vardel's reply to move ${i + 1}`, STEP_MS, 2 * (i + 1));
    const sans = await page.evaluate(() => playedMoves());
    board.reset();
    for (const san of sans) board.move(san);
    check(board.fen() === await text(page, 'fen'), `moves ${sans.join(' ')} do not give the shown FEN`);
    check(await value(page, 'move-input') === '', 'the typed move stayed in the field');
  }

  if (level !== 'full') {
    const log = await engineLog(page);
    check(log.includes('> setoption name UCI_LimitStrength value true') &&
      log.includes(`> setoption name UCI_Elo value ${level}`), `the level ${level} was not set before Vardel's search`);
  }

  const before = await text(page, 'fen');
  for (const bad of ['Ke9', 'e5e4', 'O-O-O', 'hello\nquit']) {
    await typeMove(page, bad);
    const message = await text(page, 'message');
    check(message.includes('is not a legal move here'), `no clear answer to "${bad}": ${message}`);
    check(await text(page, 'fen') === before, `"${bad}" changed the position`);
  }

  await page.click('#take-back');
  board.undo();
  board.undo();
  check(await text(page, 'fen') === board.fen(), 'take back did not return to the position before my move');

  await page.click('#show-pgn');
  const pgn = await value(page, 'pgn');
  const loaded = new Chess();
  loaded.loadPgn(pgn);
  check(loaded.fen() === board.fen(), `the PGN shown does not give the position:\n${pgn}`);
  check(loaded.getHeaders().White === 'Player', 'the PGN does not name the player as White');
});

test('a clock game: the engine gets both times and increments, the clocks run', async () => {
  const page = await openPage('plain', '?mode=play&color=black');
  await page.select('#time-control', 'clock:180000:2000');
  await waitForEngine(page);
  await waitFor(page, () => document.querySelector('[data-testid=fen]').textContent.split(' ')[1] === 'b',
    'Vardel\'s first move');
  const go = (await engineLog(page)).find((line) => line.startsWith('> go '));
  check(/^> go wtime 1\d{5} btime 180000 winc 2000 binc 2000$/.test(go), `clock not sent: ${go}`);
  const clocks = async () => ({ top: await page.$eval('#clock-top', (e) => e.textContent),
    bottom: await page.$eval('#clock-bottom', (e) => e.textContent),
    running: await page.$eval('#clock-bottom', (e) => e.classList.contains('running')) });
  const first = await clocks();
  check(/^White \(Vardel.*\) [0-3]:\d\d$/.test(first.top), `engine's clock shows ${first.top}`);
  check(first.running && /^Black \(You\) [23]:\d\d$/.test(first.bottom), `my clock shows ${first.bottom}`);
  await new Promise((resolve) => setTimeout(resolve, 1200));
  check((await clocks()).bottom !== first.bottom, 'my clock does not run');
});

// ---- notation in and bad input ---------------------------------------------------------------

const BAD_ADDRESSES = [
  { query: '?fen=not+a+fen', says: 'the FEN was not loaded' },
  { query: '?mode=fly&color=green', says: 'mode must be play or analyse; color must be white or black' },
  { query: `?fen=${encodeURIComponent('<img src=x onerror="window.hacked=1">')}`, says: 'the FEN was not loaded' },
  { query: `?mode=analyse&fen=${encodeURIComponent(`${START_FEN}\nquit`)}`, says: 'the FEN was not loaded' },
];

test('bad addresses get a clear message and the start position', async () => {
  for (const { query, says } of BAD_ADDRESSES) {
    const page = await openPage('plain', query);
    await waitForEngine(page);
    const message = await text(page, 'message');
    check(message.includes(says), `${query}: message "${message}" does not say "${says}"`);
    check(await text(page, 'fen') === START_FEN, `${query}: not the start position`);
    check(await page.evaluate(() => window.hacked === undefined && !document.querySelector('main img')),
      `${query}: markup from the address was run`);
    const log = await engineLog(page);
    check(!log.some((line) => line === 'quit' || line === '> quit'), `${query}: a line reached the engine`);
    check(page.problems.length === 0, `${query}: ${page.problems.join('; ')}`);
  }
});

test('FEN and PGN in: loaded when good, refused with a reason and no lost state when bad', async () => {
  const page = await openPage('plain', '?mode=analyse');
  await waitForEngine(page);
  await typeMove(page, 'd4');
  const kept = await text(page, 'fen');
  const refused = [
    ['#fen-input', 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0', 'This FEN was not loaded'],
    ['#fen-input', '8/8/8/8/8/8/8/8 w - - 0 1', 'This FEN was not loaded'],
    ['#fen-input', 'k7/8/8/8/8/8/8/K6Q w - - 0 1 <b>x</b>', 'This FEN was not loaded'],
    ['#pgn', '1. e4 e5 2. Qh5 Ke9', 'This PGN was not loaded: move 2: "Ke9" is not legal here'],
    ['#pgn', '[Variant "Atomic"]\n1. e4', 'variant Atomic is not supported'],
  ];
  for (const [field, input, says] of refused) {
    await page.$eval(field, (element, v) => { element.value = v; }, input);
    await page.click(field === '#pgn' ? '#load-pgn' : '#fen-form button');
    const message = await text(page, 'message');
    check(message.includes(says), `"${input}": message "${message}" does not say "${says}"`);
    check(await text(page, 'fen') === kept, `"${input}" changed the position`);
  }
  const pgn = '[Event "Test"]\n[White "A"]\n\n1. e4 {best by test} e5 (1... c5 2. Nf3) 2. Nf3 $1 Nc6 3. Bb5 a6 *';
  await page.$eval('#pgn', (element, v) => { element.value = v; }, pgn);
  await page.click('#load-pgn');
  const expected = new Chess();
  for (const san of ['e4', 'e5', 'Nf3', 'Nc6', 'Bb5', 'a6']) expected.move(san);
  check(await text(page, 'fen') === expected.fen(), 'the PGN did not load');
  await waitFor(page, () => document.querySelectorAll('[data-testid=analysis] li').length > 0, 'lines after PGN');
  checkLinesLegal(expected.fen(), await analysisLines(page));

  const italian = ITALIAN_FEN;
  await page.$eval('#fen-input', (element, v) => { element.value = v; }, italian);
  await page.click('#fen-form button');
  check(await text(page, 'fen') === italian, 'the FEN did not load');
});

test('Chess960: a random start, castling as the king takes its rook, lines in the shown position', async () => {
  const page = await openPage('plain', '?mode=analyse');
  await waitForEngine(page);
  await page.click('#new-960');
  const start = await text(page, 'fen');
  const back = start.split(' ')[0].split('/')[7];
  check(/^[RNBQK]{8}$/.test(back) && /R.*K.*R/.test(back), `${start} is no Chess960 start`);
  check(back.indexOf('B') % 2 !== back.lastIndexOf('B') % 2, `${start}: bishops on one colour`);

  // King on b1 and rooks on a1 and h1: O-O brings the king to g1 and the rook to f1.
  const fen = 'rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAha - 0 1';
  await page.$eval('#fen-input', (element, v) => { element.value = v; }, fen);
  await page.click('#fen-form button');
  check(await text(page, 'fen') === 'rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w KQkq - 0 1', 'Shredder-FEN not read');
  await typeMove(page, 'O-O');
  check(await text(page, 'fen') === 'rk5r/pppppppp/8/8/8/8/PPPPPPPP/R4RK1 b kq - 1 1', 'Chess960 castling wrong');
  await waitFor(page, () => document.querySelectorAll('[data-testid=analysis] li').length > 0, 'lines after castling');
  const log = await engineLog(page);
  check(log.includes('> setoption name UCI_Chess960 value true'), 'UCI_Chess960 not set');
  check(log.some((line) => line.endsWith('moves b1h1')), 'castling not sent as the king taking its rook');
  const lines = await analysisLines(page);
  check(lines.every((line) => line.san.length > 0), 'an engine line was not legal on the page');
});

// Castling as the page's own rules module sees it: [FEN, castling moves with their UCI in
// Chess960 notation, the castling field after the first of them].
const CASTLING_CASES = [
  ['r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1', 'O-O e1h1, O-O-O e1a1', 'kq'],
  ['r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1', 'O-O-O e1a1', 'kq'],             // f1 attacked
  ['r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1', '', null],                           // no rights
  ['4k3/8/8/8/8/8/8/rR2K3 w B - 0 1', '', null],                             // the rook shielded c1
  ['4k3/8/8/8/8/8/8/1R2K3 w B - 0 1', 'O-O-O e1b1', '-'],
  ['6k1/8/8/8/8/8/8/6KR w K - 0 1', 'O-O g1h1', '-'],                         // the king stays on g1
  ['1r4kr/8/8/8/8/8/8/RK5R w HAhb - 0 1', '', null],                          // in check from b8
  ['rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1', 'O-O b1h1, O-O-O b1a1', 'kq'],
];

test('castling in standard chess and Chess960 (the page\'s rules module)', async () => {
  const page = await openPage('plain', '?mode=analyse', { blockEngine: true });
  const results = await page.evaluate(async (cases) => {
    const { Position } = await import('/js/position.js');
    return cases.map(([fen]) => {
      const position = new Position(fen);
      const castles = position.moves().filter((move) => move.castle);
      const after = castles.length ? position.play(castles[0]).fen().split(' ')[2] : null;
      return [castles.map((move) => `${move.san} ${position.uci(move, true)}`).join(', '), after];
    });
  }, CASTLING_CASES);
  CASTLING_CASES.forEach(([fen, moves, after], i) => {
    check(results[i][0] === moves && results[i][1] === after,
      `${fen}: castling "${results[i][0]}" then "${results[i][1]}", not "${moves}" then "${after}"`);
  });
  page.problems = page.problems.filter((problem) => !problem.includes('404') && !problem.includes('/engine/'));
});

test('the engine cannot load: a clear message, and the board still works', async () => {
  const page = await openPage('plain', '?mode=analyse', { blockEngine: true });
  await waitFor(page, () => document.querySelector('[data-testid=status]').textContent.includes('could not be loaded'),
    'the load failure message');
  await typeMove(page, 'e4');
  check((await text(page, 'fen')).startsWith('rnbqkbnr/pppppppp/8/8/4P3/'), 'the board does not work');
  page.problems = page.problems.filter((problem) => !problem.includes('404') && !problem.includes('/engine/'));
});

// ---- the runner --------------------------------------------------------------------------

async function main() {
  mkdirSync(screenshotDir, { recursive: true });
  for (const [mode, isolated] of [['isolated', true], ['plain', false]]) {
    const server = await startServer(siteDir, { isolated });
    servers[mode] = { server, url: `http://127.0.0.1:${server.address().port}/` };
  }
  const profile = mkdtempSync(path.join(tmpdir(), 'vardel-chromium-'));
  browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage', `--user-data-dir=${profile}`],
  });
  let passed = 0;
  let failed = 0;
  for (const { name, run } of tests.filter((t) => t.name.includes(filter))) {
    const started = Date.now();
    openPages = [];
    try {
      await run();
      const problems = openPages.flatMap((page) => page.problems);
      check(problems.length === 0, problems.join('; '));
      passed++;
      console.log(`ok   ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
    } catch (error) {
      failed++;
      console.log(`FAIL ${name}: ${String(error.message).slice(0, 600)}`);
    }
    for (const page of openPages) if (!page.isClosed()) await page.close().catch(() => {});
  }
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
  for (const { server } of Object.values(servers)) server.close();
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 && passed > 0 ? 0 : 1;
}

await main();
