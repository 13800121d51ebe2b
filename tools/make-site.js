// Makes the web page's static site: its files, the service worker and the compressed copies.
//
//   node tools/make-site.js SITE_DIR SERVICE_WORKER FILE|FROM=NAME...   (FROM=NAME: FROM as NAME)
//
// SITE_DIR is a symbolic link to the folder of the build it serves, made beside it under a
// name of its own (SITE_DIR.<pid>-<time>): the new build's folder is made whole first, then the
// link is switched to it in one step, so that a server serving the site meanwhile finds every
// file of the old build or of the new one, never none. The folder before stays until the next
// build, for requests on their way during the switch. Any static server can serve the site:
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
const LOADED = ['xterm.css', 'page.css', 'layout.js', 'loading.js', 'xterm.js', 'page.js', 'exile.js',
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

// The page says which build it is of (its `exile-build` meta element), so that it takes no file
// of another build.
function tellBuild(dir, build) {
  const page = path.join(dir, 'index.html');
  const text = fs.readFileSync(page, 'utf8');
  fs.writeFileSync(page, text.replace(/(<meta name="exile-build" content=")[^"]*(")/,
                                      (all, before, after) => before + build + after));
}

// Points the link `dir` at the folder `fresh` in one step, and removes the builds' folders
// that neither it nor the one before it still name. A site that is a folder of its own (made
// before the sites were links) is moved aside first.
function switchTo(dir, fresh) {
  let before = null;
  try {
    before = path.resolve(path.dirname(dir), fs.readlinkSync(dir));
  } catch (e) {
    if (e.code === 'EINVAL') fs.renameSync(dir, `${dir}.old`);  // a folder, not a link
    else if (e.code !== 'ENOENT') throw e;
  }
  const link = `${dir}.link-${process.pid}`;
  fs.rmSync(link, {force: true});
  fs.symlinkSync(path.basename(fresh), link);
  fs.renameSync(link, dir);
  const kept = new Set([fresh, before]);
  const base = path.basename(dir);
  for (const name of fs.readdirSync(path.dirname(dir))) {
    const other = path.join(path.dirname(dir), name);
    if (name.startsWith(`${base}.`) && !kept.has(other) && !name.startsWith(`${base}.link-`))
      fs.rmSync(other, {recursive: true, force: true});
  }
}

function make(site, worker, files) {
  const dir = path.resolve(site);
  const fresh = `${dir}.${process.pid}-${Date.now().toString(36)}`;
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
  if (names.includes('index.html')) tellSizes(fresh);
  const built = {version: version(fresh, names), files: ['./', ...names.sort()]};
  if (names.includes('index.html')) {
    tellBuild(fresh, built.version);
    compress(path.join(fresh, 'index.html'));
  }
  fs.writeFileSync(path.join(fresh, 'sw.js'),
                   `const SITE = ${JSON.stringify(built)};\n` + fs.readFileSync(worker, 'utf8'));
  compress(path.join(fresh, 'sw.js'));
  switchTo(dir, fresh);
}

const [site, worker, ...files] = process.argv.slice(2);
if (!site || !worker || files.length === 0) {
  console.error('usage: node tools/make-site.js SITE_DIR SERVICE_WORKER FILE|FROM=NAME...');
  process.exit(2);
}
make(site, worker, files);
