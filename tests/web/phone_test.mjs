// The page as a phone holds it: the manifest and its icons, the picture's
// fit in portrait phone screens, a whole play by finger taps, a hidden page
// that keeps its clock and money, the sound's loop as decoded, a visit with
// no network, a new version taking over the cache, and a failed save told
// beside the canvas.
//
//   node phone_test.mjs       (after `make web`; `make test-web` runs it)
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { spawnSync } from 'node:child_process';
import {
  DIST, REPO, WIDTH, HEIGHT, runPageTest, startBrowser, waitForFrames, canvasPixels, pagePixels,
  differingRows, soundLayout, dump, tap, emulateDevice,
} from './harness.mjs';

const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const PROFILE = '/profile/korvanixqd.sav';
const HACK = [100, 173];
const LOGIN = [20, 173];
const EXIT = [217, 309];
const TITLE_LOGIN = [120, 110];

const title = pagePixels('title.bmp');
const board = pagePixels('board.bmp');

// Rows of the page picture that a screen leaves alone: all but the caption
// on the title, the bottom bar on the board.
const titleShown = (pixels) => [...differingRows(pixels, title).keys()].every((row) => row >= 58 && row <= 78);
const boardShown = (pixels) => [...differingRows(pixels, board).keys()].every((row) => row < 318) &&
  differingRows(pixels, title).size > HEIGHT / 2;

function pngSize(bytes) {
  const signature = bytes.subarray(0, 8).toString('hex');
  if (signature !== '89504e470d0a1a0a' || bytes.toString('latin1', 12, 16) !== 'IHDR') return null;
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

async function open(page, url) {
  await page.goto(url);
  await waitForFrames(page, 2);
}

// The page as if the player had switched to another app, for `ms`: the
// browser's own event with document.hidden true, then shown again. Headless
// Chromium never hides a page by itself.
async function hideFor(page, ms) {
  const setHidden = (hidden) => page.evaluate((value) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => value });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (value ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
    return { at: performance.now(), frames: Module.korvanixDump().framesOffered };
  }, hidden);
  const hidden = await setHidden(true);
  await page.waitForTimeout(ms);
  const stillHidden = await page.evaluate(() => Module.korvanixDump().framesOffered);
  const shown = await setHidden(false);
  return { hiddenMs: shown.at - hidden.at, framesWhileHidden: stillHidden - hidden.frames };
}

// Decodes the sound file in the page at its own rate and measures the join.
async function decodeSound(page, layout) {
  return page.evaluate(async ({ rate, loopStart, loopSamples }) => {
    const bytes = await (await fetch('testsound.mp3')).arrayBuffer();
    const context = new OfflineAudioContext(1, 1, rate);
    const buffer = await context.decodeAudioData(bytes);
    const s = buffer.getChannelData(0);
    const steps = [];
    for (let i = loopStart + 1; i < loopStart + loopSamples; ++i) steps.push(Math.abs(s[i] - s[i - 1]));
    steps.sort((a, b) => a - b);
    let mismatch = 0;
    for (let k = -8; k < 8; ++k) {
      mismatch = Math.max(mismatch, Math.abs(s[loopStart + k] - s[loopStart + loopSamples + k]));
    }
    return {
      rate: buffer.sampleRate, length: buffer.length, channels: buffer.numberOfChannels,
      typicalStep: steps[steps.length >> 1], mismatch,
      joinStep: Math.abs(s[loopStart] - s[loopStart + loopSamples - 1]),
      largestStep: steps[steps.length - 1],
    };
  }, layout);
}

const layout = soundLayout();
const soundFile = {
  rate: 22050,
  loopStart: Math.round(layout.loopStart * 22050),
  loopSamples: Math.round(layout.loopSeconds * 22050),
  fileSamples: Math.round(layout.fileSeconds * 22050),
};

// A copy of the page in a folder of its own, so the test can serve a new
// version of it.
const site = mkdtempSync(join(tmpdir(), 'korvanix-site-'));
cpSync(DIST, site, { recursive: true });
const status = await runPageTest({ root: site, device: PHONE }, async ({ page, server, browser, check }) => {
  // 1. The manifest: valid, installable, and its icons exist at their sizes.
  await open(page, server.url);
  // Linked once the game is on screen and the worker has kept the page.
  await page.waitForSelector('link[rel=manifest]', { state: 'attached', timeout: 20000 });
  const linked = await page.evaluate(() => ({
    manifest: document.querySelector('link[rel=manifest]')?.getAttribute('href'),
    theme: document.querySelector('meta[name=theme-color]')?.content,
  }));
  const manifestResponse = await page.request.get(new URL(linked.manifest, server.url).href);
  let manifest = {};
  try {
    manifest = JSON.parse(await manifestResponse.text());
  } catch (error) {
    check('the manifest is JSON', false, String(error));
  }
  check('the page links a manifest served as one',
    manifestResponse.ok() && manifestResponse.headers()['content-type'].startsWith('application/manifest+json'),
    manifestResponse.headers()['content-type']);
  check('  ... naming the game, opening the page itself',
    manifest.name === 'Korvanix - Quelldeck' && manifest.short_name && manifest.short_name.length <= 12 &&
      new URL(manifest.start_url, server.url).href === server.url,
    JSON.stringify(manifest));
  check('  ... as an app of its own, upright, in the status bar\'s colour',
    ['standalone', 'fullscreen'].includes(manifest.display) && manifest.orientation === 'portrait' &&
      /^#[0-9a-f]{6}$/i.test(manifest.theme_color) && manifest.theme_color === linked.theme,
    `${JSON.stringify(manifest)} meta ${linked.theme}`);
  for (const size of [192, 512]) {
    const icon = (manifest.icons || []).find((entry) => entry.sizes === `${size}x${size}`);
    const response = icon && await page.request.get(new URL(icon.src, server.url).href);
    const dimensions = response && response.ok() ? pngSize(await response.body()) : null;
    check(`  ... and a ${size} px icon that exists at that size`,
      icon && icon.type === 'image/png' && dimensions && dimensions[0] === size && dimensions[1] === size,
      JSON.stringify({ icon, dimensions }));
  }
  const wasm = await page.request.get(new URL('korvanix.wasm', server.url).href);
  check('the wasm is served as application/wasm', wasm.headers()['content-type'] === 'application/wasm',
    wasm.headers()['content-type']);

  // 3. A whole play by finger: start, select, HACK, LOGIN, EXIT.
  check('the title page is on the canvas', titleShown(await canvasPixels(page)));
  await tap(page, ...TITLE_LOGIN, 'touch');
  let state = await dump(page);
  check('a tap on the login button starts a play', state.screenState === 1, JSON.stringify(state));
  check('  ... on the board page', boardShown(await canvasPixels(page)));

  // 4. Hidden for twelve seconds, past a money drain of play time: on
  //    return no play time has passed and nothing was drawn meanwhile.
  const before = await dump(page);
  const beforeAt = await page.evaluate(() => performance.now());
  const away = await hideFor(page, 12000);
  const after = await dump(page);
  const awakeMs = await page.evaluate(() => performance.now()) - beforeAt - away.hiddenMs;
  check('a hidden page draws nothing', away.framesWhileHidden === 0, JSON.stringify(away));
  // A frame drawn just before the first dump, and one that holds for the
  // random draws of a new host, count too: a margin of two seconds.
  check('  ... and its play clock stands still', after.clockMs - before.clockMs <= awakeMs + 2000,
    `clock ${before.clockMs} -> ${after.clockMs}, awake ${awakeMs.toFixed(0)} ms, hidden ${away.hiddenMs.toFixed(0)} ms`);
  // The first drain comes at 11 s of play clock; a run slow enough to reach
  // it while shown is no fault of the page.
  check('  ... so the money is where it was',
    after.money === before.money || after.clockMs >= 11000, `${before.money} -> ${after.money}`);
  await waitForFrames(page, after.framesOffered + 3);
  check('  ... and the frames go on once it is shown', (await dump(page)).framesOffered > after.framesOffered);

  const host = state.hosts[0];
  await tap(page, host.x, host.y, 'touch');
  const selected = await canvasPixels(page);
  await tap(page, ...HACK, 'touch');
  state = await dump(page);
  check('HACK on the selected host starts a crack', state.commandState === 1, JSON.stringify(state));
  const cracking = await canvasPixels(page);
  check('  ... and the console shows it', differingRows(cracking, selected).size > 0);
  await page.waitForFunction((slot) => {
    const now = Module.korvanixDump();
    return now.commandState === 0 && now.hosts.some((h) => h.slot === slot && h.hacked === 1);
  }, host.slot, { timeout: 60000, polling: 50 });
  state = await dump(page);
  check('the crack completes', state.hacks === before.hacks + 1, JSON.stringify(state));
  const cracked = await canvasPixels(page);
  await tap(page, ...LOGIN, 'touch');
  state = await dump(page);
  check('LOGIN connects to the cracked host', state.commandState === 2, JSON.stringify(state));
  check('  ... and the console changes', differingRows(await canvasPixels(page), cracked).size > 0);
  await tap(page, ...EXIT, 'touch');
  await waitForFrames(page, (await dump(page)).framesOffered + 2);
  state = await dump(page);
  check('EXIT returns to the title with the crack saved',
    state.screenState === 0 && state.profile.split('\n')[1] === String(before.hacks + 1) &&
      titleShown(await canvasPixels(page)),
    JSON.stringify(state));
  await page.waitForFunction(() => !Module.korvanixStore.busy && Module.korvanixStore.saves >= 1, null,
    { timeout: 10000 });

  // 5. The sound: decoded by the browser at its own rate, exactly as long
  //    as the file's samples, and the loop joins without a jump.
  const sound = await decodeSound(page, soundFile);
  check('the sound decodes to the samples encoded',
    sound.rate === soundFile.rate && sound.channels === 1 && sound.length === soundFile.fileSamples,
    `${JSON.stringify(sound)}, expected ${soundFile.fileSamples} samples`);
  check('  ... and its loop joins with less than a typical step',
    sound.mismatch < sound.typicalStep && sound.joinStep <= sound.largestStep, JSON.stringify(sound));
  const playing = await page.evaluate(() => {
    const source = Module.korvanixAudio.source;
    return source && { loop: source.loop, start: source.loopStart, end: source.loopEnd };
  });
  check('  ... the loop the page plays',
    playing && playing.loop && Math.abs(playing.start - layout.loopStart) < 1e-9 &&
      Math.abs(playing.end - playing.start - layout.loopSeconds) < 1e-9,
    JSON.stringify(playing));

  // 2. Portrait phones: the largest whole device-pixel scale, centred, and
  //    a page that neither scrolls nor offers a menu.
  // A browser of their own: a second tab on the standing would wait for it.
  const phones = await startBrowser(PHONE);
  for (const [width, height, ratio, scale] of [[390, 844, 3, 4], [360, 640, 2, 3], [412, 915, 2.625, 4], [320, 480, 2, 2]]) {
    const phone = await phones.context.newPage();
    await emulateDevice(phone, { width, height, ratio });
    await phone.goto(server.url);
    await waitForFrames(phone, 2);
    const laid = await phone.evaluate(() => {
      const rect = document.getElementById('screen').getBoundingClientRect();
      window.scrollTo(0, 500);
      const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      document.getElementById('screen').dispatchEvent(menu);
      const body = getComputedStyle(document.body);
      return {
        ratio: devicePixelRatio, left: rect.left, top: rect.top, width: rect.width, height: rect.height,
        innerWidth, innerHeight, scrolled: scrollY, scrollHeight: document.documentElement.scrollHeight,
        menuPrevented: menu.defaultPrevented, touchAction: body.touchAction, userSelect: body.userSelect,
      };
    });
    const devicePixels = laid.width * laid.ratio / WIDTH;
    check(`a ${width} x ${height} phone at ${ratio}x shows ${scale} device pixels per pixel`,
      laid.ratio === ratio && Math.abs(devicePixels - scale) < 1e-3 &&
        Math.abs(laid.height * laid.ratio / HEIGHT - scale) < 1e-3,
      JSON.stringify(laid));
    check('  ... centred', Math.abs(laid.left - (laid.innerWidth - laid.width) / 2) < 0.5 &&
      Math.abs(laid.top - (laid.innerHeight - laid.height) / 2) < 0.5, JSON.stringify(laid));
    check('  ... on a page that does not scroll, zoom, select or open a menu',
      laid.scrolled === 0 && laid.scrollHeight <= laid.innerHeight && laid.menuPrevented &&
        laid.touchAction === 'none' && laid.userSelect === 'none',
      JSON.stringify(laid));
    await phone.close();
  }
  await phones.close();

  // 6. Offline: the files kept on the first visit start the game and a play.
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 10000 })
    .catch(() => page.reload());
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 20000 });
  await browser.context.setOffline(true);
  await page.reload();
  await waitForFrames(page, 2);
  check('offline, a reload shows the title', titleShown(await canvasPixels(page)));
  await tap(page, ...TITLE_LOGIN, 'touch');
  state = await dump(page);
  check('  ... and a play starts from the standing kept',
    state.screenState === 1 && state.savedHacks === before.hacks + 1 && boardShown(await canvasPixels(page)),
    JSON.stringify(state));
  const offlineSound = await page.evaluate(() => fetch('testsound.mp3').then((r) => r.ok, () => false));
  check('  ... with its sound', offlineSound);
  await tap(page, ...EXIT, 'touch');
  await browser.context.setOffline(false);

  // 7. A new version served: it takes over and the old cache is removed.
  const cachesBefore = await page.evaluate(() => caches.keys());
  writeFileSync(join(site, 'index.html'), readFileSync(join(site, 'index.html'), 'utf8') + '<!-- new -->\n');
  const files = readFileSync(join(site, 'service_worker.js'), 'utf8').match(/const FILES = \[(.*)\];/)[1]
    .split(',').map((name) => name.trim().replace(/'/g, '')).filter((name) => name !== './');
  const made = spawnSync('cmake', [`-DDIST=${site}`, `-DTEMPLATE=${join(REPO, 'backends', 'web', 'service_worker.js')}`,
    `-DFILES=${files.join('|')}`, '-P', join(REPO, 'backends', 'web', 'service_worker.cmake')], { encoding: 'utf8' });
  check('the service worker is rewritten for the new version', made.status === 0, made.stderr);
  await page.reload();
  let cachesAfter = cachesBefore;
  for (let tries = 0; tries < 200 && (cachesAfter.length !== 1 || cachesAfter[0] === cachesBefore[0]); ++tries) {
    await page.waitForTimeout(100);
    cachesAfter = await page.evaluate(() => caches.keys());
  }
  check('  ... its cache replaces the old one',
    cachesBefore.length === 1 && cachesAfter.length === 1 && cachesAfter[0] !== cachesBefore[0],
    `${cachesBefore} -> ${cachesAfter}`);

  // 8. A profile that cannot be written: the player is told beside the
  //    canvas, not over it.
  await page.reload();
  await waitForFrames(page, 2);
  await page.evaluate((path) => {
    try { Module.FS.unlink(path); } catch (error) { /* no profile yet */ }
    Module.FS.mkdir(path);
  }, PROFILE);
  await tap(page, ...TITLE_LOGIN, 'touch');
  await tap(page, ...EXIT, 'touch');
  await waitForFrames(page, (await dump(page)).framesOffered + 2);
  const told = await page.evaluate(() => {
    const line = document.getElementById('save-note');
    const canvas = document.getElementById('screen').getBoundingClientRect();
    const rect = line.getBoundingClientRect();
    return {
      hidden: line.hidden, text: line.textContent, lineTop: rect.top, lineBottom: rect.bottom,
      canvasBottom: canvas.bottom, canvasWidth: canvas.width, innerHeight,
    };
  });
  check('a failed save shows a line naming the profile',
    !told.hidden && told.text.includes('profile not saved') && told.text.includes(PROFILE), JSON.stringify(told));
  check('  ... under the picture, on the screen',
    told.lineTop >= told.canvasBottom - 0.5 && told.lineBottom <= told.innerHeight + 0.5, JSON.stringify(told));
  state = await dump(page);
  check('  ... and the game goes on on the title', state.screenState === 0 && state.running === true,
    JSON.stringify(state));

  // Once the path can be written again, the next EXIT saves the standing
  // and the line goes.
  await page.evaluate((path) => Module.FS.rmdir(path), PROFILE);
  await tap(page, ...TITLE_LOGIN, 'touch');
  await tap(page, ...EXIT, 'touch');
  await waitForFrames(page, (await dump(page)).framesOffered + 2);
  state = await dump(page);
  const cleared = await page.evaluate(() => document.getElementById('save-note').hidden);
  check('the next EXIT that saves takes the line away',
    cleared && state.screenState === 0 && state.profile.split('\n').length === 6, JSON.stringify(state));
});
rmSync(site, { recursive: true, force: true });
process.exit(status);
