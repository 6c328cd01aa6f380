// The web build's figures: what a player downloads (raw and gzip) and the
// time from the start of a page load to the first frame on the canvas, in
// Debian's headless Chromium with a cold cache, served from 127.0.0.1.
//
//   make bench-web      (or: node bench/web_figures.mjs [runs], after make web
//                        and npm ci in tests/web)
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync, constants } from 'node:zlib';
import { DIST, startServer, startBrowser } from '../tests/web/harness.mjs';

const runs = Number(process.argv[2] || 5);
const files = ['index.html', 'korvanix.js', 'korvanix.wasm', 'icon.png'];

console.log(`download (${DIST})`);
let rawTotal = 0;
let gzipTotal = 0;
for (const name of files) {
  const path = join(DIST, name);
  if (!existsSync(path)) throw new Error(`${path} is missing: run make web first`);
  const bytes = readFileSync(path);
  const gzip = gzipSync(bytes, { level: constants.Z_BEST_COMPRESSION }).length;
  rawTotal += bytes.length;
  gzipTotal += gzip;
  console.log(`  ${name.padEnd(14)} ${String(bytes.length).padStart(9)} bytes   gzip ${String(gzip).padStart(9)}`);
}
console.log(`  ${'total'.padEnd(14)} ${String(rawTotal).padStart(9)} bytes   gzip ${String(gzipTotal).padStart(9)}`);

const server = await startServer();
const times = [];
try {
  for (let run = 0; run < runs; ++run) {
    // A fresh browser each time: nothing cached, no compiled module kept.
    const browser = await startBrowser();
    try {
      const page = browser.context.pages()[0] || await browser.context.newPage();
      await page.goto(server.url);
      await page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixFirstFrameMs > 0,
        null, { timeout: 30000, polling: 5 });
      times.push(await page.evaluate(() => ({
        firstFrame: Module.korvanixFirstFrameMs,
        loaded: performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd,
        wasm: (performance.getEntriesByName(new URL('korvanix.wasm', location.href).href)[0] || {}).responseEnd || 0,
      })));
    } finally {
      await browser.close();
    }
  }
} finally {
  await server.stop();
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const show = (label, key) => {
  const values = times.map((t) => t[key]);
  console.log(`  ${label.padEnd(26)} median ${median(values).toFixed(1).padStart(7)} ms   ` +
    `min ${Math.min(...values).toFixed(1).padStart(7)}   max ${Math.max(...values).toFixed(1).padStart(7)}`);
};
console.log(`page load to first frame, ${runs} cold loads in headless Chromium`);
show('page parsed', 'loaded');
show('korvanix.wasm downloaded', 'wasm');
show('first frame on the canvas', 'firstFrame');
