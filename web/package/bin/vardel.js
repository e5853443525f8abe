#!/usr/bin/env node
// The engine as a command: UCI (or XBoard with -xboard) over standard input
// and output, byte for byte as the native engine speaks it, with the same
// command line and exit codes. Any UCI client can run it as its engine.
"use strict";

const Vardel = require("../index.cjs");

// The XBoard conversation ignores the interrupt xboard sends before its
// moves, as the native engine does.
if (process.argv.includes("-xboard")) process.on("SIGINT", () => {});

let stopping = false;
Vardel({
    arguments: process.argv.slice(2),
    onOutputBytes: (bytes) => process.stdout.write(bytes),
    onStandardError: (text) => process.stderr.write(text + "\n"),
}).then(
    (engine) => {
        engine.exited.then((code) => {
            stopping = true;
            process.stdin.destroy();
            // What is written must reach the GUI before the process ends.
            process.stdout.write("", () => process.exit(code));
        });
        process.stdin.on("data", (chunk) => stopping || engine.inputBytes(chunk));
        process.stdin.on("end", () => stopping || engine.endInput());
    },
    (error) => {
        process.stderr.write(error.message + "\n");
        process.exit(1);
    }
);
