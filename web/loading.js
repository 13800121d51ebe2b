// The first of the page's scripts: it loads the others and the game's files, shows how far the
// loading has come, and says what failed if something cannot be had.
//
// The page asks for everything at once with its preload links. The game's WebAssembly and data
// are taken here as they arrive, so that their bytes are counted; the WebAssembly is compiled
// as soon as it is in, and the game's script runs once its data is in (page.js hands both to
// the game, through window.exileLoading). The scripts run in the order of the links, each once
// the one before has run. A file that fails is asked for once more; if it fails again, the line
// below says which, with a Retry that loads the page afresh. The site tells the files the title
// waits for, each with its size and what it weighs in the progress (its size compressed, about
// what travels), in the page's `exile-sizes` meta element (tools/make-site.js writes it).
'use strict';

window.exileLoading = (function() {
  const status = document.getElementById('status');
  const bar = document.getElementById('loading');
  const files = {};  // name: {size, weight, got}
  const told = document.querySelector('meta[name="exile-sizes"]')?.content ?? '';
  for (const [, name, size, weight] of told.matchAll(/(\S+) (\d+) (\d+)/g))
    files[name] = {size: Number(size), weight: Number(weight), got: 0};
  let done = false;
  let failed = false;
  let shown = 0;  // the progress shown, which only goes forwards

  function show() {
    if (done || failed) return;
    let total = 0, got = 0;
    for (const f of Object.values(files)) {
      total += f.weight;
      got += (f.weight * Math.min(f.got, f.size)) / f.size;
    }
    if (total === 0) return;  // nothing told: the bar only says that the game is loading
    shown = Math.max(shown, got);
    bar.max = total;
    bar.value = shown;
    status.textContent = `Loading the game… ${Math.floor((100 * shown) / total)}%`;
  }

  function nameOf(url) {
    return new URL(url, document.baseURI).pathname.split('/').pop();
  }

  // The loading cannot go on: the line below says what failed, and Retry starts again.
  function fail(name, why) {
    if (failed || done) return;
    failed = true;
    console.error(`exile: ${name} could not be loaded: ${why}`);
    bar.hidden = true;
    status.textContent = `The game could not be loaded: ${name} did not arrive. `;
    const retry = document.createElement('button');
    retry.type = 'button';
    retry.id = 'retry';
    retry.textContent = 'Retry';
    retry.addEventListener('click', () => location.reload());
    status.appendChild(retry);
    document.body.dataset.state = 'failed';
  }

  // The scripts and style sheets, whole once the browser has them.
  if (typeof PerformanceObserver !== 'undefined') {
    new PerformanceObserver((entries) => {
      for (const entry of entries.getEntries()) {
        const file = files[nameOf(entry.name)];
        if (file && entry.responseEnd > 0 && (entry.responseStatus ?? 200) < 400) file.got = file.size;
      }
      show();
    }).observe({type: 'resource', buffered: true});
  }

  // Takes a file as it comes, counting its bytes; resolves to its bytes, or rejects.
  async function take(name) {
    const file = files[name];
    const response = await fetch(name, {credentials: 'same-origin'});
    if (!response.ok || !response.body) throw new Error(`${response.status} ${response.statusText}`);
    const reader = response.body.getReader();
    const chunks = [];
    let got = 0;
    for (;;) {
      const {done: end, value} = await reader.read();
      if (end) break;
      chunks.push(value);
      got += value.length;
      if (file) {
        file.got = Math.max(file.got, got);
        show();
      }
    }
    const bytes = new Uint8Array(got);
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    return bytes.buffer;
  }

  // Once more after a failure, a moment later.
  function again(name, attempt) {
    return attempt().catch(() => new Promise((resolve) => setTimeout(resolve, 250)).then(attempt))
        .catch((e) => {
          fail(name, e.message);
          throw e;
        });
  }

  // The game's files, asked for with the page (its preload links), in hand once they are in.
  const taken = {};
  const arrived = {};
  const compiled = {};
  for (const link of document.querySelectorAll('link[rel="preload"][as="fetch"]')) {
    const name = nameOf(link.href);
    taken[name] = again(name, () => take(name)).then((bytes) => arrived[name] = bytes);
    if (name.endsWith('.wasm')) {
      compiled[name] = taken[name].then((bytes) => WebAssembly.compile(bytes)).catch((e) => {
        fail(name, e.message);
        throw e;
      });
      compiled[name].catch(() => {});
    }
    taken[name].catch(() => {});
  }

  // Runs a script of the page, asked for again once if it does not come.
  function run(src, tries = 2) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = src;
      script.async = false;
      script.onload = resolve;
      script.onerror = () => {
        script.remove();
        if (tries > 1) {
          setTimeout(() => run(src, tries - 1).then(resolve, reject), 250);
        } else {
          reject(new Error('it could not be fetched'));
        }
      };
      document.head.appendChild(script);
    });
  }

  // The scripts in order; the game's, the last, once its files are in.
  (async () => {
    const scripts = Array.from(document.querySelectorAll('link[rel="preload"][as="script"]'),
                               (link) => link.getAttribute('href'));
    for (let i = 0; i < scripts.length; ++i) {
      if (i === scripts.length - 1) await Promise.all(Object.values(taken));
      if (failed) return;
      await run(scripts[i]).catch((e) => fail(scripts[i], e.message));
    }
  })().catch(() => {});
  show();

  return {
    // A promise of the game's WebAssembly, compiled.
    compiled: () => Object.values(compiled)[0] ?? Promise.reject(new Error('no WebAssembly is loaded')),
    // The file's bytes if they are in already, or null.
    arrived: (name) => arrived[name] ?? null,
    // The game runs: the line below is the page's again.
    done: function() {
      done = true;
      bar.hidden = true;
    },
  };
})();
