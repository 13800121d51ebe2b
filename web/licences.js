// Writes the site's licences file, each licence as it stands in the file that came with its source.
//
//   node licences.js OUT [--file TITLE FILE]... [--debian TITLE COPYRIGHT]...
//
// The game's own licence and those of what the site carries beside it are never typed out
// again. --file takes a licence file whole. --debian takes from a Debian copyright file (its
// machine-readable format) what a program built with that package carries: the paragraphs of
// the package's own files ("Files: *"), of its JavaScript runtime (src/) and of its system
// libraries (system/lib/), with the licence texts they name (those that Debian keeps among its
// common licences taken from there). Emscripten puts both into every program it builds.
'use strict';
const fs = require('fs');

const CARRIED = (pattern) =>
    pattern === '*' || pattern.startsWith('src/') || pattern.startsWith('system/lib/');

// A copyright file's paragraphs, as they stand, each with its first field's value.
function paragraphs(text) {
  return text.split(/\n[ \t]*\n/).filter((p) => p.trim() !== '').map((p) => {
    const fields = {};
    let name = null;
    for (const row of p.split('\n')) {
      const field = /^([A-Za-z-]+):[ \t]*(.*)$/.exec(row);
      if (field) {
        name = field[1];
        fields[name] = field[2];
      } else if (name) {
        fields[name] += '\n' + row;
      }
    }
    return {text: p.replace(/\s+$/, ''), fields};
  });
}

// The licences that a "License:" line names: "Expat or NCSA~Mozilla", "FSFULLR~Sun and ISC",
// "Apache-2.0 with LLVM exception".
function named(license) {
  const first = license.split('\n')[0].trim();
  return first.split(/\s+(?:or|and)\s+/).map((n) => n.replace(/\s+with\s+.*$/, '').toLowerCase());
}

function fromDebian(text) {
  const all = paragraphs(text);
  const header = all[0];
  const carried = all.filter(
      (p) => p.fields.Files !== undefined && p.fields.Files.split(/\s+/).filter(Boolean).some(CARRIED));
  const wanted = new Set(carried.flatMap((p) => named(p.fields.License || '')));
  const texts = all.filter(
      (p) => p.fields.Files === undefined && p !== header && p.fields.License !== undefined &&
          wanted.has(p.fields.License.split('\n')[0].trim().toLowerCase()));
  // A licence that Debian gives by reference to its common licences comes with that text.
  const whole = (p) => {
    const reference = (p.fields.Reference || '').trim();
    return reference.startsWith('/usr/share/common-licenses/') && fs.existsSync(reference) ?
        `${p.text}\n\n${fs.readFileSync(reference, 'utf8').replace(/\s+$/, '')}` :
        p.text;
  };
  return [header, ...carried, ...texts].map(whole).join('\n\n') + '\n';
}

function main(args) {
  const [out, ...rest] = args;
  const parts = [];
  for (let i = 0; i < rest.length; i += 3) {
    const [kind, title, file] = rest.slice(i, i + 3);
    if (!file || !['--file', '--debian'].includes(kind)) {
      throw new Error('usage: licences.js OUT [--file TITLE FILE]... [--debian TITLE COPYRIGHT]...');
    }
    const text = fs.readFileSync(file, 'utf8');
    parts.push({title, text: kind === '--file' ? text : fromDebian(text)});
  }
  const rule = '='.repeat(78);
  const contents = [
    'The licences of exile on the web and of what its site carries beside the game',
    '',
    ...parts.map((p, i) => `${i + 1}. ${p.title}`),
    ''
  ];
  const sections = parts.map(
      (p, i) => `${rule}\n${i + 1}. ${p.title}\n${rule}\n\n${p.text.replace(/\n*$/, "\n")}`);
  fs.writeFileSync(out, contents.join('\n') + '\n' + sections.join('\n'));
}

main(process.argv.slice(2));
