// A small static file server for the web page's site, on the loopback address only: what
// `./play --web` and the web tests serve build/web/site with. It answers GET and HEAD for files
// inside the site's folder and nothing else.
//
//   node tools/serve-web.js SITE_DIR [PORT]     PORT 0 or none: any free port
//
// Says on standard output where the page is once it listens; Ctrl-C stops it.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
};

// The file a request names, or null when it names nothing inside the site.
function fileFor(root, url) {
  let name;
  try {
    name = decodeURIComponent(new URL(url, 'http://localhost').pathname);
  } catch (e) {
    return null;
  }
  if (name.includes('\0')) return null;
  if (name.endsWith('/')) name += 'index.html';
  const file = path.resolve(root, '.' + path.posix.normalize(name));
  return file.startsWith(root + path.sep) ? file : null;
}

function answer(root, request, response) {
  const file =
      request.method === 'GET' || request.method === 'HEAD' ? fileFor(root, request.url) : null;
  fs.stat(file || root, (error, stats) => {
    if (!file || error || !stats.isFile()) {
      response.writeHead(file ? 404 : 400, {'Content-Type': 'text/plain'});
      response.end(file ? 'not found\n' : 'bad request\n');
      return;
    }
    response.writeHead(200, {
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      'Content-Length': stats.size,
      'Cache-Control': 'no-store',
      'X-Content-Type-Options': 'nosniff',
    });
    if (request.method === 'HEAD')
      response.end();
    else
      fs.createReadStream(file).pipe(response);
  });
}

// Serves `dir` on 127.0.0.1 at `port` (0: a free one); resolves to the page's address and a way
// to stop.
function serve(dir, port = 0) {
  const root = path.resolve(dir);
  const server = http.createServer((request, response) => answer(root, request, response));
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

module.exports = {serve};

if (require.main === module) {
  const [dir, port] = process.argv.slice(2);
  if (!dir || !fs.existsSync(path.join(dir, 'index.html'))) {
    console.error('usage: node tools/serve-web.js SITE_DIR [PORT]  (SITE_DIR holds index.html)');
    process.exit(2);
  }
  serve(dir, Number(port || 0))
      .then(
          ({url}) => {
            console.log(
                `exile is served at ${url} : open it in a browser. Ctrl-C stops the server.`);
          },
          (error) => {
            console.error(`serve-web: ${error.message}`);
            process.exit(1);
          });
  process.on('SIGINT', () => process.exit(0));
  process.on('SIGTERM', () => process.exit(0));
}
