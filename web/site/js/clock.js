// A chess clock for two sides: remaining milliseconds, an increment, the side whose time runs.
export class Clock {
  constructor(baseMs, incrementMs, now = () => performance.now()) {
    this.remaining = { w: baseMs, b: baseMs };
    this.increment = incrementMs;
    this.now = now;
    this.running = null;
    this.since = 0;
  }

  start(side) {
    this.running = side;
    this.since = this.now();
  }

  // Stops the running side's time; after a move it gets its increment.
  stop({ moved = false } = {}) {
    if (!this.running) return;
    this.remaining[this.running] -= this.now() - this.since;
    if (moved && this.remaining[this.running] > 0) this.remaining[this.running] += this.increment;
    this.running = null;
  }

  left(side) {
    const running = this.running === side ? this.now() - this.since : 0;
    return Math.max(0, this.remaining[side] - running);
  }

  static format(ms) {
    const tenths = Math.ceil(ms / 100);
    const minutes = Math.floor(tenths / 600);
    const seconds = Math.floor(tenths / 10) % 60;
    const text = `${minutes}:${String(seconds).padStart(2, '0')}`;
    return ms < 10000 ? `${text}.${tenths % 10}` : text;
  }
}
