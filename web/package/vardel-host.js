// Starts one engine module (vardel-threads.js or vardel-single.js) and wraps
// it in the engine object of the package: postMessage(line) hands a UCI line
// to the engine, listeners get every line it writes. Shared by Node
// (index.cjs) and the browser's worker (vardel-worker.js, importScripts).
"use strict";

// createModule: the module factory of the build; settings: what the module
// needs besides (arguments, wasmBinary, locateFile, mainScriptUrlOrBlob);
// events: line(text) for each output line, bytes(Uint8Array) for the raw
// output (optional), error(text) for each line on standard error,
// exit(code) when the engine has ended.
function vardelStartEngine(createModule, settings, events) {
    const decoder = new TextDecoder("utf-8");
    const encoder = new TextEncoder();
    let partial = "";
    let ended = false;
    let instance = null;

    // Lets the host run between turns of a build without threads: Node's
    // event loop through setImmediate, a worker's through a message channel
    // (setTimeout would wait at least 4 ms each time).
    let giveTurn;
    if (typeof setImmediate === "function") {
        giveTurn = (resume) => setImmediate(() => wake(resume));
    } else {
        const channel = new MessageChannel();
        const waiting = [];
        channel.port1.onmessage = () => wake(waiting.shift());
        giveTurn = (resume) => {
            waiting.push(resume);
            channel.port2.postMessage(0);
        };
    }
    // The engine's end (quit, end of input) leaves the module by an
    // ExitStatus exception, which reaches whoever resumed it last.
    function wake(resume) {
        try {
            resume();
        } catch (error) {
            if (!(error && error.name === "ExitStatus")) throw error;
        }
    }

    const module = Object.assign({}, settings, {
        thisProgram: "vardel",
        print: (text) => events.error && events.error(text),
        printErr: (text) => events.error && events.error(text),
        vardelYield: giveTurn,
        vardelOutput(bytes) {
            if (events.bytes) events.bytes(bytes);
            partial += decoder.decode(bytes, { stream: true });
            let end;
            while ((end = partial.indexOf("\n")) >= 0) {
                const line = partial.slice(0, end);
                partial = partial.slice(end + 1);
                events.line(line);
            }
        },
        // Instead of ending the process (Node): the engine alone has ended.
        // Without threads the module also reports an end with code 0 when the
        // conversation first waits for input, before it is ready: that one
        // is no end (the engine itself can end so early only with an error).
        quit(code, toThrow) {
            if (!ended && (instance || code !== 0)) {
                ended = true;
                events.exit(code);
            }
            throw toThrow;
        },
    });

    function hand(bytes, size) {
        if (ended || !instance) return;
        let pointer = 0;
        if (size > 0) {
            pointer = instance._malloc(size);
            instance.writeArrayToMemory(bytes, pointer);
        }
        instance._vardel_host_input(pointer, size);
        if (pointer) instance._free(pointer);
        const waiter = instance.vardelInputWaiter;
        if (waiter) {
            instance.vardelInputWaiter = null;
            wake(waiter);
        }
    }

    return createModule(module).then((made) => {
        instance = made;
        return {
            // A line of text without its line end.
            input(line) {
                const bytes = encoder.encode(line + "\n");
                hand(bytes, bytes.length);
            },
            // Bytes as they come (the command's standard input).
            inputBytes(bytes) {
                hand(bytes, bytes.length);
            },
            // No more input: the engine reads the end of its input and ends.
            endInput() {
                hand(null, -1);
            },
            get ended() {
                return ended;
            },
        };
    });
}

if (typeof module === "object" && module.exports) module.exports = { vardelStartEngine };
