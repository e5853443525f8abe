// A small static file server for the page. By default it sends the two headers that make the
// page cross-origin isolated (SharedArrayBuffer, so the engine can search with several
// threads); VARDEL_SERVE_PLAIN=1 or --plain serves without them, like any static server.
//
//   node web/server/serve.mjs DIR [PORT] [--plain]
//
// PORT 0 picks a free port. The first line written is "serving DIR at http://127.0.0.1:PORT/".

import { createServer } from 'node:http';
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import path from 'node:path';

const MIME_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.txt': 'text/plain; charset=utf-8',
  '.map': 'application/json; charset=utf-8',
};

const ISOLATION_HEADERS = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
};

// The file a request path names inside root, or null when the path is malformed or would
// leave root (.., encoded separators, NUL bytes).
export function resolveInside(root, urlPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (decoded.includes('\0') || decoded.includes('\\')) return null;
  const file = path.resolve(root, '.' + path.posix.normalize('/' + decoded));
  if (file !== root && !file.startsWith(root + path.sep)) return null;
  return file;
}

export function startServer(dir, { port = 0, isolated = true, host = '127.0.0.1' } = {}) {
  const root = path.resolve(dir);
  const server = createServer(async (request, response) => {
    const common = { 'Cache-Control': 'no-cache', 'X-Content-Type-Options': 'nosniff' };
    if (isolated) Object.assign(common, ISOLATION_HEADERS);
    const fail = (code, text) => {
      response.writeHead(code, { ...common, 'Content-Type': 'text/plain; charset=utf-8' });
      response.end(text + '\n');
    };
    if (request.method !== 'GET' && request.method !== 'HEAD') return fail(405, 'method not allowed');
    const urlPath = new URL(request.url, 'http://localhost').pathname;
    let file = resolveInside(root, urlPath);
    if (file === null) return fail(403, 'forbidden');
    try {
      let info = await stat(file);
      if (info.isDirectory()) {
        file = path.join(file, 'index.html');
        info = await stat(file);
      }
      if (!info.isFile()) return fail(404, 'not found');
      const type = MIME_TYPES[path.extname(file).toLowerCase()] ?? 'application/octet-stream';
      response.writeHead(200, { ...common, 'Content-Type': type, 'Content-Length': info.size });
      if (request.method === 'HEAD') return response.end();
      createReadStream(file).pipe(response);
    } catch {
      fail(404, 'not found');
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const args = process.argv.slice(2);
  const plain = args.includes('--plain') || process.env.VARDEL_SERVE_PLAIN === '1';
  const [dir, port = '8080'] = args.filter((arg) => arg !== '--plain');
  if (!dir || !/^\d+$/.test(port)) {
    console.error('usage: serve.mjs DIR [PORT] [--plain]');
    process.exit(2);
  }
  const folder = await stat(dir).catch(() => null);
  if (!folder?.isDirectory()) {
    console.error(`serve.mjs: ${dir} is no folder`);
    process.exit(1);
  }
  const server = await startServer(dir, { port: Number(port), isolated: !plain });
  const { port: actual } = server.address();
  const how = plain ? 'without isolation headers' : 'cross-origin isolated';
  console.log(`serving ${path.resolve(dir)} at http://127.0.0.1:${actual}/ (${how})`);
}
