// The site's server (tools/serve-web.js), run as `./play --web` runs it, on a site of the test's.
//
// The site is small and the test's own; no browser is needed.
//
//   node serve.js REPO
'use strict';
const assert = require('assert');
const fs = require('fs');
const http = require('http');
const net = require('net');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {spawn, execFile, execFileSync} = require('child_process');
const {named} = require('./check_helpers.js');

const repo = path.resolve(process.argv[2] || path.join(__dirname, '..', '..'));
const BIG = 24 << 20;  // far more than the sockets' buffers hold: a download of it takes a while
const MOST_OPEN = 64;  // the server's bound on files open at once

// The test's site, and a folder outside it that links lead to.
function makeSite() {
  const top = fs.mkdtempSync(path.join(os.tmpdir(), 'exile-serve-'));
  fs.chmodSync(top, 0o755);
  const site = path.join(top, 'site'), outside = path.join(top, 'outside');
  fs.mkdirSync(site);
  fs.mkdirSync(outside);
  fs.writeFileSync(path.join(outside, 'secret.txt'), 'not for the web\n');
  const script = 'console.log("exile");\n'.repeat(200);
  const files = {
    'index.html': '<!DOCTYPE html><title>exile</title>\n',
    'a.js': script,
    'evil.js': 'a file whose compressed copy is a link out of the site\n',
    'secret.js': 'nobody may read this\n',
    'unread.js': 'a file whose compressed copy nobody may read\n',
    'sub/b.css': 'body { color: #aaa; }\n',
    'locked/c.js': 'in a folder nobody may enter\n',
  };
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(site, name)), {recursive: true});
    fs.writeFileSync(path.join(site, name), text);
  }
  fs.writeFileSync(path.join(site, 'a.js.br'), zlib.brotliCompressSync(script));
  fs.writeFileSync(path.join(site, 'a.js.gz'), zlib.gzipSync(script));
  const big = Buffer.alloc(BIG);
  for (let i = 0; i < BIG; i += 4096) big[i] = i & 255;
  fs.writeFileSync(path.join(site, 'big.data'), big);
  fs.symlinkSync('/', path.join(site, 'root'));
  fs.symlinkSync('/etc/hostname', path.join(site, 'hostname.txt'));
  fs.symlinkSync(outside, path.join(site, 'out'));
  fs.symlinkSync(path.join(outside, 'secret.txt'), path.join(site, 'evil.js.br'));
  fs.symlinkSync('a.js', path.join(site, 'inside.js'));
  fs.symlinkSync('loop.js', path.join(site, 'loop.js'));
  fs.symlinkSync('nothing.js', path.join(site, 'dangling.js'));
  fs.mkdirSync(path.join(site, 'dir.js'));
  execFileSync('mkfifo', [path.join(site, 'pipe.js')]);
  fs.writeFileSync(path.join(site, 'unread.js.br'), zlib.brotliCompressSync(files['unread.js']));
  fs.chmodSync(path.join(site, 'unread.js.br'), 0);
  fs.chmodSync(path.join(site, 'secret.js'), 0);
  fs.chmodSync(path.join(site, 'locked'), 0);
  return {top, site, script, files};
}

// The server as `./play --web` starts it, as an ordinary user (root reads every file), with at
// most `files` open files.
function startServer(site, files = 1024) {
  const asRoot = process.getuid?.() === 0;
  const server = spawn(
      'sh', ['-c', `ulimit -n ${files} && exec "$@"`, 'sh', process.execPath,
             path.join(repo, 'tools', 'serve-web.js'), site, '0'],
      {stdio: ['ignore', 'pipe', 'pipe'], ...(asRoot ? {uid: 65534, gid: 65534} : {})});
  let printed = '', complaints = '';
  server.stderr.on('data', (chunk) => complaints += chunk);
  return new Promise((resolve, reject) => {
    server.stdout.on('data', (chunk) => {
      printed += chunk;
      const url = /http:\/\/127\.0\.0\.1:[0-9]+\//.exec(printed);
      if (url) {
        resolve({
          url: url[0],
          pid: server.pid,
          alive: () => server.exitCode === null && server.signalCode === null,
          complaints: () => complaints,
          stop: () => new Promise((done) => {
            if (server.exitCode !== null) return done();
            server.once('exit', done);
            server.kill('SIGTERM');
          }),
        });
      }
    });
    server.once('exit', (code) => reject(new Error(`the server ended (${code}): ${complaints}`)));
  });
}

// One request, asked as it is written: {status, headers, body}.
function ask(url, where, headers = {}, method = 'GET') {
  const {hostname, port} = new URL(url);
  return new Promise((resolve, reject) => {
    const request = http.request({hostname, port, path: where, method, headers, agent: false},
                                 (response) => {
                                   const chunks = [];
                                   response.on('data', (c) => chunks.push(c));
                                   response.on('end', () => resolve({
                                     status: response.statusCode,
                                     headers: response.headers,
                                     body: Buffer.concat(chunks),
                                   }));
                                   response.on('error', reject);
                                 });
    request.on('error', reject);
    // Far longer than any answer takes: only a server that never answers reaches it.
    request.setTimeout(15000, () => request.destroy(new Error(`no answer to ${where}`)));
    request.end();
  });
}

// The server's open files that lie in `dir`, and all its open descriptors.
function openFiles(pid, dir) {
  const fds = fs.readdirSync(`/proc/${pid}/fd`);
  const files = fds.map((fd) => {
    try {
      return fs.readlinkSync(`/proc/${pid}/fd/${fd}`);
    } catch (e) {
      return '';  // closed meanwhile
    }
  });
  return {inSite: files.filter((f) => f.startsWith(dir + path.sep)).length, all: fds.length};
}

async function settle(test, what, seconds = 5) {
  for (const until = Date.now() + seconds * 1000; !test();) {
    if (Date.now() > until) throw new Error(what);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// A download that stops reading once its headers have come; `answered` says whether they have
// (a download waiting for the server to open its file has none yet).
function heldDownload(url, where) {
  const {hostname, port} = new URL(url);
  const download = {answered: false};
  const request = http.get({hostname, port, path: where, agent: false}, (response) => {
    response.pause();
    download.answered = true;
  });
  request.on('error', () => {});  // cut off by the test
  download.cut = () => request.destroy();
  return download;
}

// Which copy is sent for which Accept-Encoding.
const ENCODINGS = [
  {accept: 'gzip, deflate, br', sent: 'br'},
  {accept: 'br;q=0, gzip', sent: 'gzip'},
  {accept: 'gzip', sent: 'gzip'},
  {accept: 'identity', sent: undefined},
  {accept: undefined, sent: undefined},
];

async function compressedCopies(server, fixture) {
  for (const {accept, sent} of ENCODINGS) {
    const got = await ask(server.url, '/a.js', accept ? {'Accept-Encoding': accept} : {});
    const where = `with Accept-Encoding ${JSON.stringify(accept)}`;
    assert.strictEqual(got.headers['content-encoding'], sent, `${where}: the encoding sent`);
    assert.strictEqual(got.headers.vary, 'Accept-Encoding', `${where}: Vary`);
    assert.match(got.headers['content-type'], /^text\/javascript/, `${where}: the type`);
    assert.strictEqual(Number(got.headers['content-length']), got.body.length, where);
    const text = sent === 'br' ? zlib.brotliDecompressSync(got.body) :
        sent === 'gzip'        ? zlib.gunzipSync(got.body) :
                                 got.body;
    assert.strictEqual(text.toString(), fixture.script, `${where}: the text`);
  }
  // A file without copies is sent as it is to any browser.
  const plain = await ask(server.url, '/sub/b.css', {'Accept-Encoding': 'br, gzip'});
  assert.strictEqual(plain.headers['content-encoding'], undefined, 'b.css has no copies');
  assert.strictEqual(plain.body.toString(), 'body { color: #aaa; }\n');
}

async function validators(server, fixture) {
  const br = {'Accept-Encoding': 'br'};
  const first = await ask(server.url, '/a.js', br);
  const {etag, 'last-modified': modified} = first.headers;
  assert.ok(etag && modified, `validators: ETag ${etag}, Last-Modified ${modified}`);
  const plain = await ask(server.url, '/a.js');
  assert.notStrictEqual(plain.headers.etag, etag, 'the copy and the file share an ETag');
  const cases = [
    {asked: {'If-None-Match': etag}, status: 304},
    {asked: {'If-None-Match': `"other", ${etag}`}, status: 304},
    {asked: {'If-None-Match': '"other"'}, status: 200},
    {asked: {'If-None-Match': plain.headers.etag}, status: 200},  // the uncompressed file's
    {asked: {'If-Modified-Since': modified}, status: 304},
    {asked: {'If-Modified-Since': 'Thu, 01 Jan 1998 00:00:00 GMT'}, status: 200},
    {asked: {'If-None-Match': '"other"', 'If-Modified-Since': modified}, status: 200},
  ];
  for (const {asked, status} of cases) {
    const got = await ask(server.url, '/a.js', {...br, ...asked});
    const where = JSON.stringify(asked);
    assert.strictEqual(got.status, status, where);
    if (status === 304) {
      assert.strictEqual(got.body.length, 0, `${where}: a 304 with a body`);
      assert.strictEqual(got.headers.etag, etag, `${where}: the ETag`);
    }
  }
  // A new build of the file: the browser's copy is stale.
  const later = new Date(Date.now() + 5000);
  fs.writeFileSync(path.join(fixture.site, 'a.js.br'), zlib.brotliCompressSync(fixture.script + '\n'));
  fs.utimesSync(path.join(fixture.site, 'a.js.br'), later, later);
  const rebuilt = await ask(server.url, '/a.js', {...br, 'If-None-Match': etag});
  assert.strictEqual(rebuilt.status, 200, 'a changed file is answered 304');
  fs.writeFileSync(path.join(fixture.site, 'a.js.br'), zlib.brotliCompressSync(fixture.script));
}

// Paths and what they are answered with.
const PATHS = [
  {path: '/root/etc/hostname', status: 404},     // a link to / in the site
  {path: '/hostname.txt', status: 404},          // a link to a file outside
  {path: '/out/secret.txt', status: 404},        // a linked folder outside
  {path: '/../outside/secret.txt', status: 404},
  {path: '/%2e%2e/outside/secret.txt', status: 404},
  {path: '/sub/..%2f..%2foutside/secret.txt', status: 404},
  {path: '/a.js%00.html', status: 400},
  {path: '/loop.js', status: 404},
  {path: '/dangling.js', status: 404},
  {path: '/pipe.js', status: 404},               // a pipe: no regular file, nor a wait for it
  {path: '/dir.js', status: 404},
  {path: '/sub', status: 404},
  {path: '/nothing.html', status: 404},
  {path: '/inside.js', status: 200},             // a link that stays in the site is served
  {path: '/sub/b.css', status: 200},
  {path: '/', status: 200},
];

async function pathsOutside(server) {
  for (const {path: where, status} of PATHS) {
    const got = await ask(server.url, where);
    assert.strictEqual(got.status, status, `${where} is answered ${got.status}`);
    assert.ok(!got.body.includes('not for the web'), `${where} shows a file outside`);
  }
  // A compressed copy that is a link out of the site is no copy to send.
  const evil = await ask(server.url, '/evil.js', {'Accept-Encoding': 'br'});
  assert.ok(!evil.body.includes('not for the web'), 'evil.js.br is sent from outside the site');
  const posted = await ask(server.url, '/', {}, 'POST');
  assert.strictEqual(posted.status, 405, 'a POST');
}

async function readErrors(server, fixture) {
  for (const where of ['/secret.js', '/locked/c.js']) {
    const got = await ask(server.url, where);
    assert.strictEqual(got.status, 500, `${where}, which cannot be read, is answered ${got.status}`);
  }
  assert.strictEqual((await ask(server.url, '/a.js')).status, 200, 'serving ends after an error');
  // A compressed copy that cannot be read gives way to the plain file.
  const fallen = await ask(server.url, '/unread.js', {'Accept-Encoding': 'br, gzip'});
  assert.strictEqual(fallen.status, 200, `unread.js, whose copy cannot be read, is answered ${fallen.status}`);
  assert.strictEqual(fallen.headers['content-encoding'], undefined, 'the unreadable copy is sent');
  assert.strictEqual(fallen.body.toString(), fixture.files['unread.js']);
}

// The site made again and again while requests come, by tools/make-site.js (which switches the
// site's link to the new build's folder in one step): every request is answered with its file.
// Then as any other tool may make it (removing it, then writing each file): each request is
// answered with the file or 404, and the server goes on.
async function rebuilding(fixture) {
  const from = path.join(fixture.top, 'files');
  fs.mkdirSync(from);
  const names = ['index.html', 'x.js', 'y.css'];
  for (const name of names) fs.writeFileSync(path.join(from, name), `${name}\n`.repeat(500));
  const worker = path.join(from, 'sw.js');
  fs.writeFileSync(worker, '// a service worker\n');
  const site = path.join(fixture.top, 'made');
  const makeSite = () => execFileSync(process.execPath, [
    path.join(repo, 'tools', 'make-site.js'), site, worker, ...names.map((n) => path.join(from, n))
  ]);
  const writeAgain = () => {
    fs.rmSync(site, {recursive: true, force: true});
    fs.mkdirSync(site);
    for (const name of names) fs.copyFileSync(path.join(from, name), path.join(site, name));
  };
  makeSite();
  const server = await startServer(site);
  try {
    let statuses = new Map();
    let stop = false;
    let whole = true;  // each file sent is whole, as make-site.js made it
    const client = async () => {
      for (let i = 0; !stop; ++i) {
        const name = names[i % names.length];
        const got = await ask(server.url, `/${name}`, {'Accept-Encoding': i % 2 ? 'br' : 'identity'})
                        .catch((e) => ({status: e.code}));
        statuses.set(got.status, (statuses.get(got.status) || 0) + 1);
        if (whole && got.status === 200 && got.headers['content-encoding'] === undefined &&
            got.body.toString() !== `${name}\n`.repeat(500)) {
          statuses.set('another file', 1);
        }
        if (!server.alive()) return;
      }
    };
    const answered = (seen) => [...seen].map(([s, n]) => `${s}: ${n}`).join(', ');
    let clients = Array.from({length: 8}, client);
    // Made by a process of its own while the clients go on asking.
    for (let i = 0; i < 20; ++i) {
      await new Promise((resolve, reject) => execFile(process.execPath, [
        path.join(repo, 'tools', 'make-site.js'), site, worker, ...names.map((n) => path.join(from, n))
      ], (error) => (error ? reject(error) : resolve())));
    }
    stop = true;
    await Promise.all(clients);
    assert.deepStrictEqual([...statuses.keys()], [200],
                           `answers while make-site.js makes the site again: ${answered(statuses)}`);
    statuses = new Map();
    stop = false;
    whole = false;  // a file being written is sent as far as it is
    clients = Array.from({length: 8}, client);
    for (let i = 0; i < 20; ++i) {
      makeSite();
      for (let j = 0; j < 20; ++j) {
        writeAgain();
        await new Promise((r) => setImmediate(r));
      }
    }
    stop = true;
    await Promise.all(clients);
    const unexpected = [...statuses.keys()].filter((s) => s !== 200 && s !== 404);
    assert.deepStrictEqual(unexpected, [], `answers while the site is made again: ${answered(statuses)}`);
    assert.ok(server.alive(), 'the server has ended');
    assert.strictEqual((await ask(server.url, '/x.js')).status, 200, 'the new site is served');
  } finally {
    await server.stop();
  }
}

async function abortedDownloads(fixture) {
  // The limit at which 300 aborted downloads used to end the server.
  const server = await startServer(fixture.site, 256);
  try {
    const before = openFiles(server.pid, fixture.site).all;
    for (let round = 0; round < 3; ++round) {
      const downloads = Array.from({length: 100}, () => heldDownload(server.url, '/big.data'));
      await settle(() => downloads.every((d) => d.answered) &&
                       openFiles(server.pid, fixture.site).all >= before + 100,
                   'the downloads never arrive');
      for (const d of downloads) d.cut();
    }
    await settle(() => openFiles(server.pid, fixture.site).inSite === 0,
                 'files of aborted downloads stay open');
    await settle(() => openFiles(server.pid, fixture.site).all <= before + 2,
                 `descriptors stay open: ${before} before, ${openFiles(server.pid, fixture.site).all} after`);
    assert.ok(server.alive(), 'the server has ended');
    assert.strictEqual((await ask(server.url, '/big.data')).body.length, BIG, 'a whole download');
  } finally {
    await server.stop();
  }
}

async function concurrentDownloads(fixture) {
  const server = await startServer(fixture.site, 1024);
  try {
    const before = openFiles(server.pid, fixture.site).all;
    const downloads = Array.from({length: 400}, () => heldDownload(server.url, '/big.data'));
    // All are answered, sharing the file's descriptor.
    await settle(() => downloads.every((d) => d.answered) &&
                     openFiles(server.pid, fixture.site).all >= before + 400,
                 'the downloads never all arrive', 20);
    const held = openFiles(server.pid, fixture.site).inSite;
    assert.ok(held <= MOST_OPEN, `${held} files open for 400 downloads`);
    for (const d of downloads.slice(0, 200)) d.cut();
    const later = downloads.slice(200);
    // The others still hold the file, and a new download gets it whole.
    await new Promise((r) => setTimeout(r, 200));
    assert.ok(openFiles(server.pid, fixture.site).inSite >= 1, 'the held downloads lost their file');
    assert.strictEqual((await ask(server.url, '/big.data')).body.length, BIG, 'a whole download');
    for (const d of later) d.cut();
    await settle(() => openFiles(server.pid, fixture.site).inSite === 0, 'files stay open');
    await settle(() => openFiles(server.pid, fixture.site).all <= before + 2, 'descriptors stay open');
    assert.ok(server.alive(), 'the server has ended');
    assert.strictEqual((await ask(server.url, '/a.js')).status, 200, 'serving goes on');
  } finally {
    await server.stop();
  }
}

// Browsers that stop reading a large file, as many as the server opens files at once and more:
// everyone else is still answered at once, and what the server holds for each stays small.
async function stalledReaders(fixture) {
  const server = await startServer(fixture.site, 1024);
  try {
    const downloads = Array.from({length: 2 * MOST_OPEN}, () => heldDownload(server.url, '/big.data'));
    await settle(() => downloads.every((d) => d.answered), 'the downloads never arrive', 20);
    const started = Date.now();
    for (const where of ['/a.js', '/sub/b.css', '/big.data']) {
      const got = await ask(server.url, where);
      assert.strictEqual(got.status, 200, `${where} while downloads stall`);
    }
    console.log(`with ${downloads.length} stalled downloads, three files answered in ${Date.now() - started} ms`);
    const rss = Number(fs.readFileSync(`/proc/${server.pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]) * 1024;
    assert.ok(rss < 512 << 20, `the server holds ${(rss / 1048576).toFixed(0)} MiB for stalled downloads`);
    for (const d of downloads) d.cut();
  } finally {
    await server.stop();
  }
}

// A connection that sends nothing, and a download that stops reading, are closed once they have
// been idle for the server's idle time (20 s), and the download lets go of its file.
async function idleClosed(fixture) {
  const server = await startServer(fixture.site, 1024);
  try {
    const download = heldDownload(server.url, '/big.data');
    await settle(() => download.answered, 'the download never arrives');
    let closed = false;
    const silent = net.connect(Number(new URL(server.url).port), '127.0.0.1');
    silent.on('close', () => closed = true);
    silent.on('error', () => {});
    await settle(() => closed, 'a connection that sends nothing is never closed', 60);
    await settle(() => openFiles(server.pid, fixture.site).inSite === 0,
                 'the stalled download keeps its file', 60);
    download.cut();
  } finally {
    await server.stop();
  }
}

async function main() {
  const fixture = makeSite();
  const results = [];
  const record = (r) => {
    console.log(r.ok ? `ok   ${r.name}` : `FAIL ${r.name}: ${r.why}`);
    results.push(r);
  };
  try {
    const server = await startServer(fixture.site);
    try {
      record(await named('each file is sent as the copy the browser takes, with Vary',
                               () => compressedCopies(server, fixture)));
      record(await named('ETag and Last-Modified, answered with 304',
                               () => validators(server, fixture)));
      record(await named('paths that lead out of the site are refused, through any link',
                               () => pathsOutside(server)));
      record(await named('a file that cannot be read is answered 500, and serving goes on; an unreadable copy gives way to the file',
                               () => readErrors(server, fixture)));
      if (server.complaints().includes('    at '))  // a stack: a fault of the server's own
        record({name: 'the server\'s complaints', ok: false, why: server.complaints()});
    } finally {
      await server.stop();
    }
    record(await named('the site made again while it is served', () => rebuilding(fixture)));
    record(await named('300 aborted downloads close their files, at a limit of 256',
                             () => abortedDownloads(fixture)));
    record(await named('400 downloads at once hold at most 64 files open',
                             () => concurrentDownloads(fixture)));
    record(await named('128 downloads that stop reading leave everyone else answered',
                       () => stalledReaders(fixture)));
    record(await named('an idle connection is closed, and a stalled download lets go of its file',
                       () => idleClosed(fixture)));
  } finally {
    fs.chmodSync(path.join(fixture.site, 'locked'), 0o755);
    fs.rmSync(fixture.top, {recursive: true, force: true});
  }
  const failed = results.filter((r) => !r.ok).length;
  console.log(`${results.length - failed} of ${results.length} checks pass`);
  return failed === 0 ? 0 : 1;
}

main().then((code) => process.exit(code), (e) => {
  console.log(`FAIL: ${e.stack || e}`);
  process.exit(1);
});
