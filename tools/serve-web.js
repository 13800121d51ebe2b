// A small static file server for the web page's site, on the loopback address only.
//
//   node tools/serve-web.js SITE_DIR [PORT]     PORT 0 or none: any free port
//
// `./play --web` and the web tests serve build/web/site with it. It says on standard output
// where the page is once it listens; Ctrl-C stops it. It answers GET and HEAD for files inside
// the site's folder and nothing else, a file as its Brotli or gzip copy (made with the site) to
// a browser that takes it. Every answer carries validators (ETag, Last-Modified) and asks the
// browser to check back each time, so that a visit after the first costs a 304 per file, and
// the next visit after a new build gets the new build. A file that cannot be read is answered
// with 404 or 500 and the server goes on: the site can be made again while it serves (and
// SITE_DIR may be a link that a new build switches, as tools/make-site.js does: each request
// is served from the build the link named when it came). A compressed copy that cannot be read
// gives way to the plain file.
//
// Any number of browsers that stop reading leave the others served: every download of a file
// reads from one descriptor shared by all who download it, a piece at a time as the browser
// takes it, so a download that stalls holds a piece of the file in memory and no descriptor of
// its own; and a connection idle for IDLE_MS is closed.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const {pipeline, Readable} = require('stream');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
  '.json': 'application/json',
  '.txt': 'text/plain; charset=utf-8',
};

// The compressed copies, in the order they are preferred.
const ENCODINGS = [{name: 'br', ending: '.br'}, {name: 'gzip', ending: '.gz'}];

// At most this many files are being opened at once, however many requests come; an aborted
// download lets go of its file.
const MOST_OPEN = 64;
// What a download reads ahead of the browser, at most.
const PIECE = 64 << 10;
// A connection that neither sends nor takes anything for this long is closed.
const IDLE_MS = 20000;

// The files open at once, and the requests waiting for one of them to close.
let open = 0;
const waiting = [];

function takeFile() {
  if (open < MOST_OPEN) {
    ++open;
    return Promise.resolve();
  }
  return new Promise((resolve) => waiting.push(resolve));
}

function giveBackFile() {
  const next = waiting.shift();
  if (next)
    next();  // the place passes straight to the next request
  else
    --open;
}

// The file a request names, within the site's folder, or null when it names nothing inside
// the site.
function fileFor(url) {
  let name;
  try {
    name = decodeURIComponent(new URL(url, 'http://localhost').pathname);
  } catch (e) {
    return null;
  }
  if (name.includes('\0')) return null;
  if (name.endsWith('/')) name += 'index.html';
  const root = path.resolve('/site');
  const file = path.resolve(root, '.' + path.posix.normalize(name));
  return file.startsWith(root + path.sep) ? path.relative(root, file) : null;
}

// The encodings the request takes ("br;q=0.5, gzip" and the like; q=0 refuses one).
function accepted(request) {
  const taken = new Set();
  for (const part of (request.headers['accept-encoding'] || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => /^\s*q=([0-9.]+)\s*$/.exec(p)).find(Boolean);
    if (name && (!q || Number(q[1]) > 0)) taken.add(name);
  }
  return ENCODINGS.filter((e) => taken.has(e.name));
}

const NOT_THERE = new Set(['ENOENT', 'ENOTDIR', 'EISDIR', 'ELOOP', 'ENAMETOOLONG']);

class Refused extends Error {}

// Where an open file really lies, whatever links led to it.
function whereOpen(fd, file) {
  try {
    return fs.readlinkSync(`/proc/self/fd/${fd}`);
  } catch (e) {
    return fs.realpathSync(file);  // no /proc: as near as one can tell
  }
}

// The files being sent, each open once for all who download it: {fd, users}, by the file's
// identity (its device, inode, size and time: a file written anew is another).
const sending = new Map();

function share(fd, stats) {
  const key = `${stats.dev}:${stats.ino}:${stats.size}:${stats.mtimeMs}`;
  let file = sending.get(key);
  if (file) {
    fd.close().catch(() => {});
  } else {
    file = {fd, users: 0, key};
    sending.set(key, file);
  }
  ++file.users;
  return file;
}

function letGo(file) {
  if (--file.users > 0) return;
  sending.delete(file.key);
  file.fd.close().catch(() => {});
}

// Opens `file` (within the site's folder `realRoot`), or its compressed copy where the request
// takes one and the site has one that can be read: {file, stats, encoding}, the file shared
// with its other downloads. Throws Refused for what lies outside the site or is no regular
// file, and the system's errors for the rest.
async function openFile(realRoot, file, encodings) {
  for (const encoding of [...encodings, null]) {
    const name = path.join(realRoot, encoding ? file + encoding.ending : file);
    let fd;
    try {
      // Without waiting: a pipe in the site would otherwise hold the opening until someone
      // writes to it.
      fd = await fs.promises.open(name, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
    } catch (e) {
      if (encoding) continue;  // no such copy, or none to read: the next one
      throw e;
    }
    try {
      const stats = await fd.stat();
      const real = whereOpen(fd.fd, name);
      if (!real.startsWith(realRoot + path.sep) || !stats.isFile()) throw new Refused();
      return {file: share(fd, stats), stats, encoding};
    } catch (e) {
      await fd.close();
      if (encoding && !(e instanceof Refused)) continue;
      throw e;
    }
  }
  throw new Refused();
}

// A file's bytes, read a piece at a time as the connection takes them: a download that stalls
// holds one piece. It ends early where the file has been made shorter meanwhile.
class Pieces extends Readable {
  constructor(file, size) {
    super({highWaterMark: PIECE});
    this.file = file;
    this.size = size;
    this.bytesRead = 0;
  }
  _read() {
    const length = Math.min(PIECE, this.size - this.bytesRead);
    if (length <= 0) return this.push(null);
    const piece = Buffer.allocUnsafe(length);
    fs.read(this.file.fd.fd, piece, 0, length, this.bytesRead, (error, got) => {
      if (this.destroyed) return;
      if (error) return this.destroy(error);
      if (got === 0) return this.push(null);
      this.bytesRead += got;
      this.push(got < length ? piece.subarray(0, got) : piece);
    });
  }
  _destroy(error, done) {
    letGo(this.file);
    done(error);
  }
}

function validator(stats, encoding) {
  const tag = `${stats.size.toString(16)}-${Math.floor(stats.mtimeMs).toString(16)}`;
  return `"${tag}${encoding ? '-' + encoding.name : ''}"`;
}

// Whether the browser's copy, as its conditions describe it, is still the file's.
function unchanged(request, etag, stats) {
  const tags = request.headers['if-none-match'];
  if (tags !== undefined) {
    return tags.trim() === '*' ||
        tags.split(',').some((t) => t.trim().replace(/^W\//, '') === etag);
  }
  const since = Date.parse(request.headers['if-modified-since'] || '');
  return !Number.isNaN(since) && Math.floor(stats.mtimeMs / 1000) * 1000 <= since;
}

function plain(response, status, text, extra = {}) {
  response.writeHead(status, {'Content-Type': 'text/plain', ...extra});
  response.end(text + '\n');
}

async function answer(root, request, response) {
  if (request.method !== 'GET' && request.method !== 'HEAD')
    return plain(response, 405, 'only GET and HEAD', {Allow: 'GET, HEAD'});
  const file = fileFor(request.url);
  if (!file) return plain(response, 400, 'bad request');
  await takeFile();
  let opened = null;
  try {
    const realRoot = await fs.promises.realpath(root);
    opened = await openFile(realRoot, file, accepted(request));
  } catch (e) {
    if (e instanceof Refused || NOT_THERE.has(e.code)) return plain(response, 404, 'not found');
    console.error(`serve-web: ${request.url}: ${e.message}`);
    return plain(response, 500, 'the file cannot be read');
  } finally {
    giveBackFile();
  }
  const {stats, encoding} = opened;
  const etag = validator(stats, encoding);
  const headers = {
    'Cache-Control': 'no-cache',
    'ETag': etag,
    'Last-Modified': stats.mtime.toUTCString(),
    'Vary': 'Accept-Encoding',
    'X-Content-Type-Options': 'nosniff',
  };
  const fresh = unchanged(request, etag, stats);
  if (!fresh) {
    headers['Content-Type'] = TYPES[path.extname(file)] || 'application/octet-stream';
    headers['Content-Length'] = stats.size;
    if (encoding) headers['Content-Encoding'] = encoding.name;
  }
  response.writeHead(fresh ? 304 : 200, headers);
  if (fresh || request.method === 'HEAD' || stats.size === 0) {
    letGo(opened.file);
    return response.end();
  }
  // The pieces let go of the file when they end, fail, or are cut off with the connection.
  const body = new Pieces(opened.file, stats.size);
  pipeline(body, response, (error) => {
    if (error && error.code !== 'ERR_STREAM_PREMATURE_CLOSE')
      console.error(`serve-web: ${request.url}: ${error.message}`);
    // A file made shorter while it was sent: the browser must not wait for the rest.
    if (!error && body.bytesRead < stats.size) response.destroy();
  });
}

// Serves `dir` on 127.0.0.1 at `port` (0: a free one); resolves to the page's address, a way to
// stop (which also cuts off the connections that browsers keep), and the HTTP server itself.
function serve(dir, port = 0) {
  const root = path.resolve(dir);
  const server = http.createServer((request, response) => {
    answer(root, request, response).catch((e) => {
      console.error(`serve-web: ${request.url}: ${e.stack || e}`);
      if (!response.headersSent) plain(response, 500, 'the server failed');
      else response.destroy();
    });
  });
  server.timeout = IDLE_MS;  // with no handler of its own, an idle connection is closed
  server.headersTimeout = IDLE_MS;
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise((done) => {
          server.close(done);
          server.closeAllConnections();
        }),
        server,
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
