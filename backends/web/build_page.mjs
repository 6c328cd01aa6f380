// Writes the page the browser gets: index.html with kept_play.js and the
// runtime's script (korvanix.js, its local names shortened by Debian's
// terser) written into it in place of their two <script src> tags.
//
//   node build_page.mjs PAGE KEPT_PLAY RUNTIME OUT
//
// One file instead of three before the first frame: the page's own bytes
// flow while the wasm's request waits out the line's latency, which on a
// slow phone line is the difference between a first frame under 3 s and
// over. Top-level names are kept (the page and the wasm's imports reach
// them by name), and so is every property. OUT is written beside itself
// and renamed over, so a failed run leaves no half-written page.
import { createRequire } from 'node:module';
import { readFileSync, renameSync, writeFileSync } from 'node:fs';

const require = createRequire(import.meta.url);
const { minify } = require('terser');

const [pagePath, keptPlayPath, runtimePath, output] = process.argv.slice(2);
if (!output) {
  console.error('usage: node build_page.mjs PAGE KEPT_PLAY RUNTIME OUT');
  process.exit(2);
}

function fail(line) {
  console.error(`build_page: ${line}`);
  process.exit(1);
}

// A script inside the page ends at the first "</script"; "<!--" and
// "<script" inside it change how the browser reads on. None may appear.
function inline(name, code) {
  const bad = /<\/script|<!--|<script/i.exec(code);
  if (bad) fail(`${name} holds "${bad[0]}", which cannot stand inside the page's <script>`);
  return `<script>${code}</script>`;
}

function replaceTag(page, tag, script) {
  const at = page.indexOf(tag);
  if (at < 0 || page.indexOf(tag, at + 1) >= 0) fail(`${pagePath} must hold ${tag} exactly once`);
  return page.slice(0, at) + script + page.slice(at + tag.length);
}

const runtime = await minify(readFileSync(runtimePath, 'utf8'), {
  compress: { passes: 2 },
  mangle: true,
  toplevel: false,
});
let page = readFileSync(pagePath, 'utf8');
page = replaceTag(page, '<script src="kept_play.js"></script>', inline('kept_play.js', readFileSync(keptPlayPath, 'utf8')));
page = replaceTag(page, '<script async src="korvanix.js"></script>', inline('korvanix.js', runtime.code));
const part = `${output}.part`;
writeFileSync(part, page);
renameSync(part, output);
