// A stand-in engine with the package's browser interface: random legal lines, real timing of
// "go" and "stop". It runs in a worker so the page meets the same asynchrony.
export default async function Vardel() {
  const worker = new Worker(new URL('./stub-worker.js', import.meta.url), { type: 'module' });
  const listeners = new Set();
  worker.onmessage = (event) => listeners.forEach((listener) => listener(event.data));
  return {
    threads: globalThis.crossOriginIsolated === true,
    postMessage: (line) => worker.postMessage(line),
    addMessageListener: (listener) => listeners.add(listener),
    removeMessageListener: (listener) => listeners.delete(listener),
    terminate: () => worker.terminate(),
  };
}
