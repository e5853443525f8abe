// The page's side of the UCI conversation with the engine: the handshake, the options the
// engine lists, and one search at a time (a new search first stops the running one and waits
// for its "bestmove", since every "go" gets exactly one).

// Reads an "option name N type T ..." line into { name, type, default, min, max }.
export function parseOption(line) {
  const match = /^option name (.+?) type (\w+)(.*)$/.exec(line);
  if (!match) return null;
  const [, name, type, rest] = match;
  const option = { name, type };
  const value = (key) => new RegExp(`(?:^| )${key} (\\S+)`).exec(rest)?.[1];
  option.default = value('default');
  for (const key of ['min', 'max']) {
    const number = value(key);
    if (number !== undefined) option[key] = Number(number);
  }
  return option;
}

// Reads an "info" line with a principal variation into its fields; null for other lines.
export function parseInfo(line) {
  const words = line.split(' ');
  if (words[0] !== 'info' || !words.includes('pv')) return null;
  const info = { multipv: 1 };
  for (let i = 1; i < words.length; i++) {
    const key = words[i];
    if (key === 'pv') {
      info.pv = words.slice(i + 1).filter(Boolean);
      break;
    }
    if (key === 'score') {
      info.score = { unit: words[i + 1], value: Number(words[i + 2]) };
      i += 2;
      if (words[i + 1] === 'lowerbound' || words[i + 1] === 'upperbound') info.bound = words[++i];
    } else if (['depth', 'seldepth', 'nodes', 'nps', 'time', 'multipv', 'hashfull'].includes(key)) {
      info[key] = Number(words[++i]);
    }
  }
  return info.pv && info.pv.length ? info : null;
}

export class UciEngine {
  // engine: the object the Vardel factory resolves to.
  constructor(engine, { onLine = () => {} } = {}) {
    this.engine = engine;
    this.onLine = onLine;
    this.options = new Map();
    this.waiting = [];
    this.search = null;
    this.queued = null;
    this.stopSent = false;
    this.sentOptions = new Map();
    this.listener = (line) => this.receive(String(line));
    engine.addMessageListener(this.listener);
  }

  // Sends one line; a line holding a line break would smuggle a second command in.
  send(line) {
    if (/[\r\n]/.test(line)) throw new Error('an engine command must be one line');
    this.onLine(line, 'out');
    this.engine.postMessage(line);
  }

  receive(text) {
    for (const line of text.split(/\r?\n/)) {
      if (line === '') continue;
      this.onLine(line, 'in');
      const waiter = this.waiting.find((w) => w.matches(line));
      if (waiter) {
        this.waiting.splice(this.waiting.indexOf(waiter), 1);
        waiter.resolve(line);
      }
      if (line.startsWith('id name ')) {
        this.name = line.slice('id name '.length);
      } else if (line.startsWith('option name ')) {
        const option = parseOption(line);
        if (option) this.options.set(option.name, option);
      } else if (line.startsWith('info ')) {
        const info = parseInfo(line);
        if (info && this.search) this.search.onInfo?.(info);
      } else if (line.startsWith('bestmove')) {
        this.finishSearch(line.split(' ')[1]);
      }
    }
  }

  waitFor(matches) {
    return new Promise((resolve) => this.waiting.push({ matches, resolve }));
  }

  async start() {
    const uciok = this.waitFor((line) => line === 'uciok');
    this.send('uci');
    await uciok;
    await this.ready();
  }

  async ready() {
    const readyok = this.waitFor((line) => line === 'readyok');
    this.send('isready');
    await readyok;
  }

  // Sends "setoption" when the engine lists the option and the value differs from the last one
  // sent; only between searches.
  setOption(name, value) {
    if (!this.options.has(name) || this.sentOptions.get(name) === String(value)) return;
    this.sentOptions.set(name, String(value));
    this.send(`setoption name ${name} value ${value}`);
  }

  // Starts a search: { options: {name: value}, position: 'position ...', go: 'go ...',
  // onInfo(info), onBestMove(move) }. A running search is stopped first; its "bestmove"
  // still goes to its own onBestMove.
  run(search) {
    this.queued = search;
    if (this.search) this.stop();
    else this.startQueued();
  }

  // Stops the running search (its onBestMove gets the move) and drops a queued one.
  stop() {
    if (this.search && !this.stopSent) {
      this.stopSent = true;
      this.send('stop');
    }
  }

  cancel() {
    this.queued = null;
    this.stop();
  }

  get busy() {
    return this.search !== null;
  }

  startQueued() {
    const search = this.queued;
    this.queued = null;
    if (!search) return;
    for (const [name, value] of Object.entries(search.options ?? {})) this.setOption(name, value);
    this.search = search;
    this.stopSent = false;
    this.send(search.position);
    this.send(search.go);
  }

  finishSearch(move) {
    const search = this.search;
    this.search = null;
    this.stopSent = false;
    search?.onBestMove?.(move);
    this.startQueued();
  }

  terminate() {
    this.engine.removeMessageListener(this.listener);
    this.engine.terminate();
  }
}
