// Makes the web page's static site: its files, the service worker and the compressed copies.
//
//   node tools/make-site.js SITE_DIR SERVICE_WORKER FILE|FROM=NAME...   (FROM=NAME: FROM as NAME)
//
// The site is made in a folder beside SITE_DIR and then put in its place, so that a server
// serving it meanwhile finds the old site or the new one. Any static server can serve the site:
// the compressed copies (NAME.br, NAME.gz) and the service worker, which keeps the site for
// playing offline, are for those that can use them.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

// Files whose compressed copies are worth sending; pictures of the site are compressed already.
const COMPRESSIBLE = new Set(['.html', '.js', '.css', '.wasm', '.data', '.json', '.webmanifest',
                              '.svg', '.txt']);

// The files the page waits for before the title shows, whose sizes it shows its progress by.
const LOADED = ['xterm.css', 'page.css', 'loading.js', 'xterm.js', 'page.js', 'exile.js',
                'exile.wasm', 'exile.data'];

function compress(file) {
  const bytes = fs.readFileSync(file);
  const copies = {
    '.br': zlib.brotliCompressSync(bytes, {
      params: {
        [zlib.constants.BROTLI_PARAM_QUALITY]: zlib.constants.BROTLI_MAX_QUALITY,
        [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
      },
    }),
    '.gz': zlib.gzipSync(bytes, {level: 9}),
  };
  const {atime, mtime} = fs.statSync(file);
  for (const [ending, copy] of Object.entries(copies)) {
    if (copy.length >= bytes.length) continue;
    fs.writeFileSync(file + ending, copy);
    fs.utimesSync(file + ending, atime, mtime);  // the copy is as old as what it holds
  }
}

// The build's version: a digest of every file's name and bytes, so that any change to the site
// gives the service worker a cache of its own.
function version(dir, names) {
  const digest = crypto.createHash('sha256');
  for (const name of [...names].sort()) {
    digest.update(name + '\0');
    digest.update(fs.readFileSync(path.join(dir, name)));
    digest.update('\0');
  }
  return digest.digest('hex').slice(0, 16);
}

// The files the page waits for, in its `exile-sizes` meta element: each with its size and its
// weight in the progress, its size as Brotli (about what travels) where it has that copy.
function tellSizes(dir) {
  const page = path.join(dir, 'index.html');
  const sizes = LOADED.filter((name) => fs.existsSync(path.join(dir, name))).map((name) => {
    const file = path.join(dir, name);
    const size = fs.statSync(file).size;
    const weight = fs.existsSync(file + '.br') ? fs.statSync(file + '.br').size : size;
    return `${name} ${size} ${weight}`;
  });
  const text = fs.readFileSync(page, 'utf8');
  fs.writeFileSync(page, text.replace(/(<meta name="exile-sizes" content=")[^"]*(")/,
                                      (all, before, after) => before + sizes.join(' ') + after));
}

function make(site, worker, files) {
  const dir = path.resolve(site);
  const fresh = `${dir}.new`, old = `${dir}.old`;
  fs.rmSync(fresh, {recursive: true, force: true});
  fs.mkdirSync(fresh, {recursive: true});
  const names = [];
  for (const given of files) {
    const [from, name = path.basename(from)] = given.split('=');
    const to = path.join(fresh, name);
    fs.copyFileSync(from, to);
    const {atime, mtime} = fs.statSync(from);
    fs.utimesSync(to, atime, mtime);  // an unchanged file keeps its date, so servers' validators
    names.push(name);
  }
  const compressible = (name) => COMPRESSIBLE.has(path.extname(name));
  for (const name of names.filter((n) => n !== 'index.html' && compressible(n)))
    compress(path.join(fresh, name));
  if (names.includes('index.html')) {
    tellSizes(fresh);
    compress(path.join(fresh, 'index.html'));
  }
  const built = {version: version(fresh, names), files: ['./', ...names.sort()]};
  fs.writeFileSync(path.join(fresh, 'sw.js'),
                   `const SITE = ${JSON.stringify(built)};\n` + fs.readFileSync(worker, 'utf8'));
  compress(path.join(fresh, 'sw.js'));
  fs.rmSync(old, {recursive: true, force: true});
  if (fs.existsSync(dir)) fs.renameSync(dir, old);
  fs.renameSync(fresh, dir);
  fs.rmSync(old, {recursive: true, force: true});
}

const [site, worker, ...files] = process.argv.slice(2);
if (!site || !worker || files.length === 0) {
  console.error('usage: node tools/make-site.js SITE_DIR SERVICE_WORKER FILE|FROM=NAME...');
  process.exit(2);
}
make(site, worker, files);
