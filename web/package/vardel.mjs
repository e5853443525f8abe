// The package's factory for browsers, an ES module that a page imports from
// a static server, without a bundler:
//
//     import Vardel from "./vardel/vardel.mjs";
//     const engine = await Vardel();
//     engine.addMessageListener((line) => console.log(line));
//     engine.postMessage("uci");
//
// The engine runs in a Web Worker of its own (vardel-worker.js beside this
// file), so the page never waits for it. Where the page is cross-origin
// isolated (SharedArrayBuffer) the build with threads is loaded and
// engine.threads is true; otherwise the build for one processor, which
// still answers "stop" and "isready" while it searches. The promise is
// rejected with an Error that says why when the engine cannot be loaded.

// options.threads: false loads the build without threads even where threads
// would work; options.arguments: the engine's command line.
export default function Vardel(options = {}) {
    const threads =
        options.threads !== false &&
        typeof SharedArrayBuffer === "function" &&
        globalThis.crossOriginIsolated === true;
    const listeners = new Set();
    let worker;
    try {
        worker = new Worker(new URL("./vardel-worker.js", import.meta.url));
    } catch (error) {
        return Promise.reject(new Error("Vardel: the engine's worker could not be started: " + error.message));
    }
    let ended = false;
    const engine = {
        threads,
        postMessage(line) {
            if (!ended) worker.postMessage({ type: "line", line: String(line) });
        },
        addMessageListener(listener) {
            listeners.add(listener);
        },
        removeMessageListener(listener) {
            listeners.delete(listener);
        },
        // Ends the engine and its worker at once.
        terminate() {
            ended = true;
            worker.terminate();
        },
    };
    return new Promise((resolve, reject) => {
        worker.onmessage = (event) => {
            const message = event.data;
            if (message.type === "line") {
                for (const listener of [...listeners]) listener(message.line);
            } else if (message.type === "ready") {
                resolve(engine);
            } else if (message.type === "failed") {
                ended = true;
                worker.terminate();
                reject(new Error("Vardel: the engine could not be loaded: " + message.reason));
            } else if (message.type === "exit") {
                ended = true;
            }
        };
        worker.onerror = (event) => {
            event.preventDefault();
            ended = true;
            worker.terminate();
            reject(
                new Error(
                    "Vardel: the engine could not be loaded: " +
                        (event.message || "its worker script failed (vardel-worker.js)")
                )
            );
        };
        const base = new URL("./", import.meta.url).href;
        worker.postMessage({ type: "start", threads, base, arguments: options.arguments || [] });
    });
}

export { Vardel };
