// Copies the engine's browser files from the npm package into the site's engine/ folder and
// writes engine/entry.js, the one module the page imports: it re-exports the package's
// browser entry, so the page does not depend on the package's file names.
//
//   node copy-engine.mjs NPMDIR ENGINEDIR

import { cpSync, readFileSync, writeFileSync, existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';

const [npmDir, engineDir] = process.argv.slice(2);
if (!npmDir || !engineDir) {
  console.error('usage: copy-engine.mjs NPMDIR ENGINEDIR');
  process.exit(2);
}
const manifest = JSON.parse(readFileSync(path.join(npmDir, 'package.json'), 'utf8'));

// The browser's ES module entry: "browser" (a string), the "." export's browser or import
// condition, then "module" and "main".
function browserEntry() {
  const dot = typeof manifest.exports === 'object' && manifest.exports !== null
    ? manifest.exports['.'] ?? manifest.exports : manifest.exports;
  const pick = (value) => {
    if (typeof value === 'string') return value;
    if (value && typeof value === 'object') {
      for (const condition of ['browser', 'import', 'default']) {
        const found = pick(value[condition]);
        if (found) return found;
      }
    }
    return null;
  };
  const candidates = [typeof manifest.browser === 'string' ? manifest.browser : null, pick(dot),
    manifest.module, manifest.main];
  return candidates.find((candidate) => candidate && existsSync(path.join(npmDir, candidate)));
}

const entry = browserEntry();
if (!entry) {
  console.error(`copy-engine: no browser entry found in ${npmDir}/package.json`);
  process.exit(1);
}
mkdirSync(engineDir, { recursive: true });
// Everything but the package's own bookkeeping: the entry, its worker, the WebAssembly files.
const skipped = new Set(['node_modules', 'package.json', 'README.md', '.npmignore', 'bin', 'index.cjs', 'index.mjs']);
cpSync(npmDir, engineDir, {
  recursive: true,
  filter: (source) => source === npmDir || !skipped.has(path.relative(npmDir, source)),
});
const relative = './' + path.posix.normalize(entry.replaceAll('\\', '/')).replace(/^\.\//, '');
writeFileSync(path.join(engineDir, 'entry.js'),
  `// Written by copy-engine.mjs: the engine package's browser entry.\nexport { default } from '${relative}';\n`);
console.log(`copy-engine: ${npmDir} -> ${engineDir} (entry ${relative})`);
