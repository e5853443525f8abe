// The package's factory for Node (require("vardel")): a promise of an engine
// object that speaks UCI, as the WebAssembly builds of other engines offer
// it: postMessage(line), addMessageListener(fn), removeMessageListener(fn),
// terminate(). With shared memory (every Node of today) the build with
// threads is loaded, so the option Threads works as in the native engine.
"use strict";

const fs = require("fs");
const path = require("path");
const { vardelStartEngine } = require("./vardel-host.js");

// options.threads: false loads the build without threads; options.arguments:
// the engine's command line (e.g. ["-xboard"]); options.onStandardError(text),
// options.onOutputBytes(bytes): what the engine writes to standard error, and
// its output as raw bytes (for the vardel command).
function Vardel(options = {}) {
    const threads = options.threads !== false && typeof SharedArrayBuffer === "function";
    const name = threads ? "vardel-threads" : "vardel-single";
    const listeners = new Set();
    let resolveExit;
    const exited = new Promise((resolve) => (resolveExit = resolve));
    let createModule;
    let wasmBinary;
    try {
        createModule = require(path.join(__dirname, name + ".js"));
        // The module would fetch() a file path in Node: it gets the bytes.
        wasmBinary = fs.readFileSync(path.join(__dirname, name + ".wasm"));
    } catch (error) {
        return Promise.reject(new Error("Vardel: the engine could not be loaded: " + error.message));
    }
    // Without threads the conversation's waits return to the host early: the
    // module must not count that as the engine's end.
    const settings = { arguments: options.arguments || [], wasmBinary, noExitRuntime: !threads };
    const events = {
        line: (line) => {
            for (const listener of [...listeners]) listener(line);
        },
        bytes: options.onOutputBytes,
        error: options.onStandardError,
        exit: (code) => resolveExit(code),
    };
    return vardelStartEngine(createModule, settings, events).then(
        (host) => ({
            threads,
            exited,
            postMessage(line) {
                host.input(String(line));
            },
            addMessageListener(listener) {
                listeners.add(listener);
            },
            removeMessageListener(listener) {
                listeners.delete(listener);
            },
            // Ends the engine: "quit", then the end of its input; the
            // promise exited then gives the exit code.
            terminate() {
                if (host.ended) return;
                host.input("quit");
                host.endInput();
            },
            inputBytes: (bytes) => host.inputBytes(bytes),
            endInput: () => host.endInput(),
        }),
        (error) => {
            throw new Error("Vardel: the engine could not be loaded: " + error);
        }
    );
}

module.exports = Vardel;
module.exports.default = Vardel;
module.exports.Vardel = Vardel;
