// `./play --web`: it builds the site and serves it on the loopback address until Ctrl-C.
//
//   node play.js REPO
'use strict';
const http = require('http');
const path = require('path');
const {spawn} = require('child_process');

const TYPES = {
  '': 'text/html',
  'exile.js': 'text/javascript',
  'exile.wasm': 'application/wasm',
  'exile.data': 'application/octet-stream',
  'xterm.js': 'text/javascript',
  'audio_web_worklet.js': 'text/javascript',
  'page.css': 'text/css'
};

async function check(url) {
  for (const [file, type] of Object.entries(TYPES)) {
    const response = await fetch(url + file);
    const got = response.headers.get('content-type') || '';
    if (response.status !== 200 || !got.startsWith(type)) {
      throw new Error(`/${file}: ${response.status} ${got}, expected 200 ${type}`);
    }
  }
  // Asked as they are, without a browser's tidying of the path.
  for (const outside
           of ['/../CMakeLists.txt', '/../../play', '/%2e%2e/CMakeLists.txt', '/..%2f..%2fplay',
               '/nothing.html', '/exile.js%00.html']) {
    const status = await rawStatus(url, outside);
    if (status === 200) throw new Error(`${outside} is served`);
  }
  if (await rawStatus(url, '/', 'POST') === 200) throw new Error('a POST is answered');
}

function rawStatus(url, requestPath, method = 'GET') {
  const {hostname, port} = new URL(url);
  return new Promise((resolve, reject) => {
    const request = http.request({hostname, port, path: requestPath, method}, (response) => {
      response.resume();
      resolve(response.statusCode);
    });
    request.on('error', reject);
    request.end();
  });
}

function main(repo) {
  const server = spawn(path.join(repo, 'play'), ['--web'], {stdio: ['ignore', 'pipe', 'inherit']});
  let printed = '';
  const timer = setTimeout(() => fail('no address printed within 10 minutes'), 600000);
  function fail(why) {
    console.log(`FAIL ./play --web: ${why}; it printed ${JSON.stringify(printed)}`);
    server.kill('SIGKILL');
    process.exit(1);
  }
  server.stdout.on('data', async (chunk) => {
    printed += chunk;
    const found = printed.match(/http:\/\/127\.0\.0\.1:[0-9]+\//);
    if (!found) return;
    clearTimeout(timer);
    try {
      await check(found[0]);
    } catch (e) {
      fail(e.message);
    }
    server.kill('SIGINT');
  });
  server.on('exit', (code, signal) => {
    if (code === 0) {
      console.log('ok   ./play --web serves the site and stops at Ctrl-C');
      process.exit(0);
    }
    fail(`it ended with ${signal || `status ${code}`}`);
  });
}

main(process.argv[2]);
