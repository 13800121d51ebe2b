// The first of the page's scripts: it shows how far the loading has come, until the game runs.
//
// The progress goes on the line below the terminal and in a bar. The site tells the files the
// title waits for, each with its size and what it weighs in the progress (its size compressed,
// about what travels), in the page's `exile-sizes` meta element (tools/make-site.js writes it).
// The game's WebAssembly and data, asked for with the page, are taken here as they arrive, so
// that their bytes are counted; page.js hands them to the game (window.exileLoading). The
// scripts and style sheets count once they are in.
'use strict';

window.exileLoading = (function() {
  const status = document.getElementById('status');
  const bar = document.getElementById('loading');
  const files = {};  // name: {size, weight, got}
  const told = document.querySelector('meta[name="exile-sizes"]')?.content ?? '';
  for (const [, name, size, weight] of told.matchAll(/(\S+) (\d+) (\d+)/g))
    files[name] = {size: Number(size), weight: Number(weight), got: 0};
  let done = false;

  function show() {
    if (done) return;
    let total = 0, got = 0;
    for (const f of Object.values(files)) {
      total += f.weight;
      got += (f.weight * Math.min(f.got, f.size)) / f.size;
    }
    if (total === 0) return;  // nothing told: the bar only says that the game is loading
    bar.max = total;
    bar.value = got;
    status.textContent = `Loading the game… ${Math.floor((100 * got) / total)}%`;
  }

  function nameOf(url) {
    return new URL(url, document.baseURI).pathname.split('/').pop();
  }

  // The scripts and style sheets, whole once the browser has them.
  if (typeof PerformanceObserver !== 'undefined') {
    new PerformanceObserver((entries) => {
      for (const entry of entries.getEntries()) {
        const file = files[nameOf(entry.name)];
        if (file && entry.responseEnd > 0) file.got = file.size;
      }
      show();
    }).observe({type: 'resource', buffered: true});
  }

  // Takes a file as it comes, counting its bytes; resolves to its bytes, or null when it could
  // not be had (the game's own loading then asks for it again, and says what went wrong).
  function take(name) {
    const file = files[name];
    return fetch(name, {credentials: 'same-origin'}).then(async (response) => {
      if (!response.ok || !response.body) return null;
      const reader = response.body.getReader();
      const chunks = [];
      let got = 0;
      for (;;) {
        const {done: end, value} = await reader.read();
        if (end) break;
        chunks.push(value);
        got += value.length;
        if (file) {
          file.got = got;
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
    }).catch(() => null);
  }

  // The game's files, asked for with the page (its preload links), in hand once they are in.
  const taken = {};
  const arrived = {};
  for (const link of document.querySelectorAll('link[rel="preload"][as="fetch"]')) {
    const name = nameOf(link.href);
    taken[name] = take(name).then((bytes) => arrived[name] = bytes);
  }
  show();

  return {
    // A promise of the file's bytes (null: not to be had here), or undefined when it is not
    // among those taken here.
    file: (name) => taken[name],
    // The file's bytes if they are in already, or null.
    arrived: (name) => arrived[name] ?? null,
    // The game runs: the line below is the page's again.
    done: function() {
      done = true;
      bar.hidden = true;
    },
  };
})();
