// The browser's worker for one engine (started by vardel.mjs): loads the
// build it is told to, hands it the page's lines and posts its output
// lines back. The engine never runs on the page's own thread.
"use strict";

let engine = null;
const early = []; // lines posted before the engine was ready

function fail(reason) {
    postMessage({ type: "failed", reason: String(reason) });
}

function start(order) {
    const name = order.threads ? "vardel-threads" : "vardel-single";
    const script = order.base + name + ".js";
    try {
        importScripts(order.base + "vardel-host.js", script);
    } catch (error) {
        fail("cannot load " + script + " (" + error.message + ")");
        return;
    }
    if (typeof WebAssembly !== "object") {
        fail("this browser has no WebAssembly");
        return;
    }
    const settings = {
        arguments: order.arguments,
        locateFile: (file) => order.base + file,
        mainScriptUrlOrBlob: script,
        // Without threads the conversation's waits return to the host early:
        // the module must not count that as the engine's end.
        noExitRuntime: !order.threads,
    };
    const events = {
        line: (line) => postMessage({ type: "line", line }),
        exit: (code) => postMessage({ type: "exit", code }),
    };
    vardelStartEngine(createVardelModule, settings, events).then(
        (made) => {
            engine = made;
            for (const line of early.splice(0)) engine.input(line);
            postMessage({ type: "ready" });
        },
        (error) => fail(error && error.message ? error.message : error)
    );
}

onmessage = (event) => {
    const message = event.data;
    if (message.type === "start") start(message);
    else if (message.type === "line") engine ? engine.input(message.line) : early.push(message.line);
};
