// A first visit downloads each of the page's files once, page and service
// worker together: the worker keeps the copies the page has just loaded,
// and the sound and the pages the title does not show wait for the first
// frame.
// Offline the game then starts from what was kept; a new version takes no
// stale copy from the browser's cache, and a server holding files of
// another version than its worker names installs nothing.
//
//   node download_test.mjs    (after `make web`; `make test-web` runs it)
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync, appendFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { spawnSync } from 'node:child_process';
import {
  DIST, REPO, WIDTH, HEIGHT, runPageTest, waitForFrames, canvasPixels, pagePixels, differingRows, tap, dump,
} from './harness.mjs';

// All but the caption the game writes on the title.
const title = pagePixels('title.bmp');
const titleShown = (pixels) => [...differingRows(pixels, title).keys()].every((row) => row >= 58 && row <= 78);
// The board page under the play drawn on it: most of it as painted.
const board = pagePixels('board.bmp');
const boardShown = (pixels) => [...differingRows(pixels, board).values()].reduce((sum, n) => sum + n, 0) <
  WIDTH * HEIGHT / 4;

const site = mkdtempSync(join(tmpdir(), 'korvanix-site-'));
cpSync(DIST, site, { recursive: true });
const kept = () => readFileSync(join(site, 'service_worker.js'), 'utf8').match(/const FILES = \[(.*)\];/)[1]
  .split(',').map((name) => name.trim().replace(/'/g, ''));
// The worker written for the files as they stand in the site now.
function rewriteWorker() {
  const made = spawnSync('cmake', [`-DDIST=${site}`, `-DTEMPLATE=${join(REPO, 'backends', 'web', 'service_worker.js')}`,
    `-DFILES=${kept().join('|')}`, '-P', join(REPO, 'backends', 'web', 'service_worker.cmake')], { encoding: 'utf8' });
  if (made.status !== 0) throw new Error(`the worker was not written: ${made.stderr}`);
}
// Asks the browser to look for a new worker; resolves to the state the new
// one ends in ('activated' or 'redundant'), or 'none'.
const updateWorker = (page) => page.evaluate(async () => {
  const registration = await navigator.serviceWorker.getRegistration();
  await registration.update();
  const worker = registration.installing || registration.waiting;
  if (!worker) return 'none';
  const settled = () => worker.state === 'activated' || worker.state === 'redundant';
  if (!settled()) await new Promise((done) => worker.addEventListener('statechange', () => settled() && done()));
  return worker.state;
});
const cachedText = (page, file) => page.evaluate(async (name) => {
  const names = await caches.keys();
  const response = names.length === 1 ? await (await caches.open(names[0])).match(name) : null;
  return response ? response.text() : null;
}, file);
// Requests by path since `from`.
function tally(requests, from = 0) {
  const paths = new Map();
  for (const request of requests.slice(from)) paths.set(request.path, (paths.get(request.path) || 0) + 1);
  return paths;
}

const status = await runPageTest({ root: site }, async ({ page, server, browser, check }) => {
  // 1. The first visit, until the worker controls the page with its cache filled.
  await page.goto(server.url);
  await waitForFrames(page, 2);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 });
  // A favicon the browser asks after again is answered 304, with no body.
  const first = tally(server.requests.filter((request) => request.status === 200));
  const twice = [...first].filter(([, count]) => count > 1);
  check('a first visit downloads no file twice', twice.length === 0, JSON.stringify(twice));
  const fetched = kept().map((file) => (file === 'index.html' ? '/' : `/${file}`));
  check('  ... and every file the worker keeps once', fetched.every((path) => first.get(path) === 1),
    JSON.stringify([...first]));
  check('  ... each whole or not at all',
    server.requests.every((request) => request.status === 200 || request.status === 304), JSON.stringify(server.requests));
  const bytes = server.requests.reduce((sum, request) => sum + request.bytes, 0);
  console.log(`  (a first visit: ${server.requests.length} requests, ${bytes} bytes)`);
  const order = await page.evaluate(() => ({
    firstFrame: Module.korvanixFirstFrameMs,
    sound: (performance.getEntriesByName(new URL('testsound.mp3', location.href).href)[0] || {}).startTime,
    pages: (performance.getEntriesByName(new URL('pages.bin', location.href).href)[0] || {}).startTime,
  }));
  check('the sound is fetched only once the first frame is shown', order.sound >= order.firstFrame,
    JSON.stringify(order));
  check('  ... and so are the pages the title does not show', order.pages >= order.firstFrame,
    JSON.stringify(order));
  const pagesKept = await page.evaluate(async () => {
    const names = await caches.keys();
    const response = names.length === 1 ? await (await caches.open(names[0])).match('pages.bin') : null;
    return response ? Array.from(new Uint8Array(await response.arrayBuffer())) : null;
  });
  check('  ... kept whole for the next visit',
    pagesKept !== null && Buffer.from(pagesKept).equals(readFileSync(join(site, 'pages.bin'))));
  check('the kept page is the page served', await cachedText(page, './') === readFileSync(join(site, 'index.html'), 'utf8'));

  // 2. Offline, a reload starts the game from what was kept.
  await browser.context.setOffline(true);
  await page.reload();
  await waitForFrames(page, 2);
  check('offline, a reload shows the title', titleShown(await canvasPixels(page)));
  await tap(page, 120, 110);
  check('  ... and a tap starts a play on the board page', (await dump(page)).screenState === 1 &&
    boardShown(await canvasPixels(page)));
  await browser.context.setOffline(false);

  // 3. A new theatre.js: the browser's cache still holds the old one, which
  //    the new worker must not keep; the unchanged wasm is not fetched again.
  appendFileSync(join(site, 'theatre.js'), '\n// a new version\n');
  rewriteWorker();
  let from = server.requests.length;
  const taken = await updateWorker(page);
  const second = tally(server.requests, from);
  check('a new version takes over', taken === 'activated', taken);
  check('  ... keeping the new theatre.js, not the cached old one',
    await cachedText(page, 'theatre.js') === readFileSync(join(site, 'theatre.js'), 'utf8'));
  check('  ... fetched once, the wasm not again',
    second.get('/theatre.js') === 1 && !second.has('/korvanix.wasm'), JSON.stringify([...second]));

  // 4. A worker whose page the server no longer holds (a newer one came
  //    meanwhile), and the browser's cache holds an older one: nothing is
  //    kept from it and the version kept before stays.
  const before = await page.evaluate(() => caches.keys());
  const index = readFileSync(join(site, 'index.html'), 'utf8');
  writeFileSync(join(site, 'index.html'), `${index}<!-- newer -->\n`);
  rewriteWorker();
  writeFileSync(join(site, 'index.html'), `${index}<!-- newer still, not the worker's -->\n`);
  const refused = await updateWorker(page);
  check('a worker naming files the server has not installs nothing', refused === 'redundant', refused);
  check('  ... and the version kept before stays',
    JSON.stringify(await page.evaluate(() => caches.keys())) === JSON.stringify(before), JSON.stringify(before));
});
rmSync(site, { recursive: true, force: true });
process.exit(status);
