// A UCI session through the npm package's API, as a program that installed
// "vardel" uses it: import and require, the build with threads and the one
// without, the handshake, a depth-limited search whose info lines both
// builds give alike, "isready" and "stop" during "go infinite", two search
// threads, the table's limit and terminate(). Run from a folder where
// "vardel" is installed: node web_package_session.mjs. Exit code 1 when a
// check fails.
import Vardel from "vardel";
import { createRequire } from "module";

const require = createRequire(import.meta.url);
let failures = 0;

function check(condition, what, detail = "") {
    console.log((condition ? "ok   " : "FAIL ") + what + (condition ? "" : ": " + detail));
    if (!condition) failures += 1;
}

// The engine's lines, with a wait for the first one that starts with a prefix.
function conversation(engine) {
    const lines = [];
    let waiting = null;
    engine.addMessageListener((line) => {
        lines.push(line);
        if (waiting && line.startsWith(waiting.prefix)) {
            const done = waiting;
            waiting = null;
            done.resolve(line);
        }
    });
    // Lines the engine answers at once (the build without threads answers
    // within postMessage) count from the last line sent on.
    let sentAt = 0;
    return {
        lines,
        send(line) {
            sentAt = lines.length;
            engine.postMessage(line);
        },
        expect(prefix, milliseconds) {
            const from = sentAt;
            return new Promise((resolve) => {
                const timer = setTimeout(() => {
                    waiting = null;
                    resolve(null);
                }, milliseconds);
                waiting = {
                    prefix,
                    resolve: (line) => {
                        clearTimeout(timer);
                        resolve(line);
                    },
                };
                const already = lines.slice(from).find((line) => line.startsWith(prefix));
                if (already) waiting.resolve(already);
            });
        },
    };
}

const sleep = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));
// Info lines without the figures that depend on the clock.
const withoutClock = (lines) =>
    lines.filter((l) => l.startsWith("info") && !l.includes("currmove"))
        .map((l) => l.replace(/ time \d+/, "").replace(/ nps \d+/, ""));

async function session(threads) {
    const kind = threads ? "threads" : "one processor";
    const engine = await Vardel({ threads });
    check(engine.threads === threads, `${kind}: engine.threads is ${threads}`, String(engine.threads));
    const c = conversation(engine);
    c.send("uci");
    check((await c.expect("uciok", 20000)) !== null, `${kind}: uci answered with uciok`);
    const threadsOption = c.lines.find((l) => l.startsWith("option name Threads"));
    check(threadsOption.endsWith(threads ? "max 64" : "max 1"), `${kind}: Threads option`, threadsOption);
    const hashOption = c.lines.find((l) => l.startsWith("option name Hash"));
    check(hashOption.endsWith("max 2048"), `${kind}: Hash option`, hashOption);
    check(!c.lines.some((l) => l.includes("Syzygy")), `${kind}: no Syzygy options`);
    c.send("isready");
    check((await c.expect("readyok", 20000)) !== null, `${kind}: isready`);

    const from = c.lines.length;
    c.send("position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4");
    c.send("go depth 8");
    const best = await c.expect("bestmove", 60000);
    check(best !== null, `${kind}: go depth 8 answered`, String(best));
    const search = withoutClock(c.lines.slice(from));

    c.send("position startpos");
    c.send("go infinite");
    await sleep(500);
    let start = Date.now();
    c.send("isready");
    const ready = await c.expect("readyok", 2000);
    check(ready !== null, `${kind}: isready answered during go infinite`, `after ${Date.now() - start} ms`);
    await sleep(300);
    check(!c.lines.some((l, i) => i >= from && l.startsWith("bestmove") && l !== best),
          `${kind}: go infinite waits for stop`);
    start = Date.now();
    c.send("stop");
    const stopped = await c.expect("bestmove", 2000);
    const stopTime = Date.now() - start;
    check(stopped !== null, `${kind}: stop answered during go infinite`, `${stopped}`);
    console.log(`     stop answered after ${stopTime} ms`);

    if (threads) {
        c.send("setoption name Threads value 2");
        c.send("position startpos");
        c.send("go depth 10");
        check((await c.expect("bestmove", 60000)) !== null, `${kind}: go depth 10 with two threads`);
    }
    c.send("setoption name Hash value 2049");
    c.send("isready");
    await c.expect("readyok", 20000);
    check(c.lines.includes("info string Not enough memory !\r"),
          `${kind}: Hash beyond the limit gives the memory message`);

    engine.terminate();
    const code = await Promise.race([engine.exited, sleep(10000).then(() => "none")]);
    check(code === 0, `${kind}: terminate() ends the engine with exit code 0`, String(code));
    return search;
}

const withThreads = await session(true);
const single = await session(false);
check(withThreads.length > 5 && JSON.stringify(withThreads) === JSON.stringify(single),
      "both builds give the same info lines (time and nps aside)",
      JSON.stringify([withThreads.slice(-2), single.slice(-2)]));
if (process.env.VARDEL_NATIVE_LINES) {
    const native = withoutClock(require("fs").readFileSync(process.env.VARDEL_NATIVE_LINES, "utf8")
        .split("\n"));
    check(JSON.stringify(native) === JSON.stringify(withThreads),
          "the native engine gives the same info lines (time and nps aside)",
          JSON.stringify([native.slice(-2), withThreads.slice(-2)]));
}

const required = require("vardel");
const engine = await required({ threads: false });
const c = conversation(engine);
c.send("uci");
check((await c.expect("id name Vardel", 20000)) !== null, "require(\"vardel\") gives the same factory");
engine.terminate();
await engine.exited;

console.log(failures ? `${failures} checks failed` : "All package checks passed.");
process.exit(failures ? 1 : 0);
