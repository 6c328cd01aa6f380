// A replay saved as a video in the page: the WebM it downloads plays in
// Chromium for the play's length, its frames are the headless program's
// shots of the same moments, and the page is back where it was afterwards.
// Without an audio encoder the video is silent and says so; without any
// way to make a video the page says what can.
//
//   KORVANIX_HEADLESS=build/release/korvanix node video_save_test.mjs
// (after `make web`); without the headless program the frame and length
// checks against it are skipped.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { REPO, runPageTest, waitForFrames, dump, playClock } from './harness.mjs';

const HEADLESS = process.env.KORVANIX_HEADLESS || '';
const haveHeadless = HEADLESS !== '' && existsSync(HEADLESS);
if (!haveHeadless) console.log(`skip: no headless program at KORVANIX_HEADLESS=${HEADLESS || '(unset)'}: ` +
  'the frames and the length are not held against it');
const FIXTURE = join(REPO, 'tests', 'replays', 'stopped.replay');
const text = readFileSync(FIXTURE, 'utf8');
const work = mkdtempSync(join(tmpdir(), 'korvanix-video-save-'));
const FRAME = 1 / 60;
// Mean difference a channel may show after VP9 and its colour conversion.
const LARGEST_MEAN_ERROR = 6;

// The play's length as the headless program tells it, in seconds.
function headlessLength(fixture = FIXTURE) {
  const run = spawnSync(HEADLESS, ['--headless', '--replay', fixture, '--shot-at', '99999', join(work, 'none.png')],
    { encoding: 'utf8' });
  const match = /play's end at (\d+\.\d+) s/.exec(run.stderr);
  if (!match) throw new Error(`no length from the headless program: ${run.stderr}`);
  return Number(match[1]);
}
function headlessShot(ms, fixture = FIXTURE) {
  const out = join(work, `shot-${ms}.png`);
  const moment = `${Math.floor(ms / 1000)}.${String(ms % 1000).padStart(3, '0')}`;
  const run = spawnSync(HEADLESS, ['--headless', '--replay', fixture, '--shot-at', moment, out], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`no shot at ${moment}: ${run.stderr}`);
  return readFileSync(out).toString('base64');
}

const reloadBy = (page, action) => Promise.all([page.waitForEvent('load', { timeout: 20000 }), action()]);
const lineText = (page) => page.evaluate(() => {
  const line = document.getElementById('video-line');
  return line && !line.hidden ? line.textContent : '';
});
// The game's frames in a <video> of the downloaded bytes, read back at
// output frames `frames` (each the 240 x 320 picture, averaged 2 x 2), and
// its length; or its error.
const readVideo = (page, base64, frames, shots) => page.evaluate(async ({ base64, frames, shots }) => {
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const video = document.createElement('video');
  video.muted = true;
  video.preload = 'auto';
  const loaded = new Promise((done, fail) => {
    video.onloadeddata = done;
    video.onerror = () => fail(new Error(video.error ? video.error.message || String(video.error.code) : '?'));
  });
  video.src = URL.createObjectURL(new Blob([bytes], { type: 'video/webm' }));
  try {
    await loaded;
  } catch (error) {
    return { error: error.message };
  }
  const canvas = document.createElement('canvas');
  canvas.width = 240;
  canvas.height = 320;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  const picture = async (source) => {
    context.drawImage(source, 0, 0, 240, 320);
    return context.getImageData(0, 0, 240, 320).data;
  };
  const errors = [];
  for (let i = 0; i < frames.length; ++i) {
    video.currentTime = (frames[i] + 0.5) / 60;
    await new Promise((done) => { video.onseeked = done; });
    const seen = await picture(video);
    const shot = await picture(await createImageBitmap(new Blob([Uint8Array.from(atob(shots[i]), (c) => c.charCodeAt(0))],
      { type: 'image/png' })));
    let sum = 0;
    for (let p = 0; p < seen.length; p += 4) {
      for (let c = 0; c < 3; ++c) sum += Math.abs(seen[p + c] - shot[p + c]);
    }
    errors.push(sum / (240 * 320 * 3));
  }
  return { error: null, duration: video.duration, width: video.videoWidth, height: video.videoHeight, errors };
}, { base64, frames, shots });

// Saves by `how` and takes the download: { name, bytes } or null.
async function downloadOf(page, how) {
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: 180000 }), how()]);
  const path = join(work, download.suggestedFilename());
  await download.saveAs(path);
  return { name: download.suggestedFilename(), bytes: readFileSync(path) };
}
const hasSound = (bytes) => bytes.includes(Buffer.from('A_OPUS'));

let status = 1;
try {
  status = await runPageTest({ device: { viewport: { width: 480, height: 760 } } }, async ({ page, server, check }) => {
    await page.goto(server.url);
    await waitForFrames(page, 2);
    // Once the game is on screen the offline worker fetches every file the
    // page has not loaded, the saver too (sooner in some engines than in
    // others): what the page itself asked for came before the worker.
    const worker = server.requests.findIndex((request) => request.path.includes('service_worker'));
    const asked = worker < 0 ? server.requests : server.requests.slice(0, worker);
    check('the first frame comes without the video saver',
      !asked.some((request) => request.path.includes('video_save')), JSON.stringify(server.requests));

    // 1. The fixture watched to its end, then saved with the button.
    await reloadBy(page, () => page.evaluate((t) => Module.korvanixWatchText(t), text));
    await page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixDump &&
      Module.korvanixDump().watching === false, null, { timeout: 60000, polling: 100 });
    const before = await dump(page);
    const saved = await downloadOf(page, () => page.click('#save-video'));
    await page.waitForFunction(() => !Module.korvanixVideoBusy, null, { timeout: 30000 });
    const after = await dump(page);
    check('the download is <stamp>.webm', /^korvanix-\d{8}T\d{6}\.webm$/.test(saved.name), saved.name);
    check('  ... a WebM file', saved.bytes.subarray(0, 4).equals(Buffer.from([0x1a, 0x45, 0xdf, 0xa3])));
    check('  ... with the background sound', hasSound(saved.bytes));
    check('the page is back where it was', JSON.stringify(after) === JSON.stringify(before),
      `${JSON.stringify(before)} / ${JSON.stringify(after)}`);
    const line = await lineText(page);
    console.log(`  (${line})`);
    check('the line says it was saved', line.startsWith(`Saved ${saved.name}`), line);
    check('  ... and the replay is still watched, its note kept',
      (await page.evaluate(() => document.getElementById('note').textContent)).includes('ended as recorded'));

    if (haveHeadless) {
      const length = headlessLength();
      // Frames on the title, the board, and the last one.
      const frames = [30, Math.floor(length * 60 * 0.6), Math.floor(length * 60) - 1];
      const shots = frames.map((frame) => headlessShot(Math.floor(frame * 1000 / 60)));
      const seen = await readVideo(page, saved.bytes.toString('base64'), frames, shots);
      check('Chromium plays the saved video', seen.error === null, seen.error);
      if (seen.error === null) {
        check(`  ... for the play's ${length} s`, Math.abs(seen.duration - length) <= FRAME, `${seen.duration} s`);
        check('  ... at 480 x 640', seen.width === 480 && seen.height === 640, `${seen.width} x ${seen.height}`);
        console.log(`  (mean error by channel at frames ${frames.join(', ')}: ${seen.errors.map((e) => e.toFixed(2)).join(', ')})`);
        check('  ... its frames the headless shots of those moments',
          seen.errors.every((error) => error < LARGEST_MEAN_ERROR), seen.errors.join(', '));
        // The check can tell frames apart: the title is not the board.
        const crossed = await readVideo(page, saved.bytes.toString('base64'), [frames[0]], [shots[1]]);
        check('  ... and a frame of another moment is far from it', crossed.errors[0] > 4 * LARGEST_MEAN_ERROR,
          String(crossed.errors));
      }
    }

    // 1b. A longer play, cancelled on its way: no download, the page as it was.
    const longer = readFileSync(join(REPO, 'tests', 'replays', 'traced.replay'), 'utf8');
    let downloads = 0;
    const count = () => ++downloads;
    page.on('download', count);
    await page.evaluate((t) => { window.cancelledSave = window.korvanixSaveVideo(t, 'cancelled'); }, longer);
    await page.waitForFunction(() => /Saving video\u2026 [1-9]/.test(document.getElementById('video-line').textContent),
      null, { timeout: 60000, polling: 20 });
    await page.click('#video-line button');
    const cancelled = await page.evaluate(() => window.cancelledSave);
    page.off('download', count);
    check('a cancelled video is not saved', cancelled.saved === false && downloads === 0, JSON.stringify(cancelled));
    check('  ... the line says so', (await lineText(page)) === 'The video was not saved.', await lineText(page));
    check('  ... and the page is back where it was', JSON.stringify(await dump(page)) === JSON.stringify(before));

    // 2. From the title: the play so far, and the page plays on.
    await reloadBy(page, () => page.mouse.click(5, 5));
    await waitForFrames(page, 2);
    const title = await downloadOf(page, () => page.click('#save-video'));
    await page.waitForFunction(() => !Module.korvanixVideoBusy, null, { timeout: 30000 });
    const offered = (await dump(page)).framesOffered;
    await waitForFrames(page, offered + 5);
    const state = await dump(page);
    check('from the title the play so far is saved', title.name.endsWith('.webm') && title.bytes.length > 0);
    check('  ... and the title plays on afterwards', state.screenState === 0 && state.running === true &&
      state.watching === undefined, JSON.stringify(state));

    // 2b. The page going on meanwhile (shown again half-way) sees its own
    // game, never the replay's, and the video is the replay's all the same.
    const closed = join(REPO, 'tests', 'replays', 'closed.replay');
    const onTitle = await dump(page);
    const meanwhile = page.waitForEvent('download', { timeout: 180000 });
    await page.evaluate((t) => { window.meanwhileSave = window.korvanixSaveVideo(t, 'meanwhile'); },
      readFileSync(closed, 'utf8'));
    await page.waitForFunction(() => /Saving video\u2026 [1-9]/.test(document.getElementById('video-line').textContent),
      null, { timeout: 60000, polling: 10 });
    await page.evaluate(() => Module._korvanix_visibility(0));
    await page.waitForFunction((n) => Module.korvanixDump().framesOffered > n + 3, onTitle.framesOffered,
      { timeout: 20000, polling: 10 });
    const during = await page.evaluate(() => ({ busy: Module.korvanixVideoBusy, state: Module.korvanixDump() }));
    const going = await page.evaluate(() => window.meanwhileSave);
    const goingFile = await meanwhile;
    check('a page going on while a video is made sees its own game', during.busy &&
      during.state.profilePath === onTitle.profilePath && during.state.screenState === 0 &&
      during.state.passes > onTitle.passes, JSON.stringify(during));
    check('  ... and the video is still saved', going.saved === true, JSON.stringify(going));
    if (haveHeadless && going.saved) {
      const path = join(work, 'meanwhile.webm');
      await goingFile.saveAs(path);
      // Three fifths in, on the board (the play is closed there).
      const last = Math.floor(headlessLength(closed) * 60 * 0.6);
      const seen = await readVideo(page, readFileSync(path).toString('base64'), [last],
        [headlessShot(Math.floor(last * 1000 / 60), closed)]);
      check('  ... its frames the replay\'s', seen.error === null && seen.errors[0] < LARGEST_MEAN_ERROR,
        `${seen.error} ${seen.errors}`);
    }

    // 3. A browser without an audio encoder makes a silent video, and says so.
    await page.context().addInitScript(() => {
      delete window.AudioEncoder;
    });
    await page.reload();
    await waitForFrames(page, 2);
    let outcome = null;
    const silent = await downloadOf(page, async () => {
      outcome = await page.evaluate((t) => window.korvanixSaveVideo(t, 'silent'), text);
    });
    check('without an audio encoder the video is saved', outcome && outcome.saved === true && silent.name === 'silent.webm',
      JSON.stringify(outcome));
    check('  ... silent', !hasSound(silent.bytes));
    check('  ... with a line saying so', (await lineText(page)).includes('cannot encode sound'), await lineText(page));
    const damaged = await page.evaluate(() => window.korvanixSaveVideo('no replay at all', 'bad'));
    check('a damaged replay is told, not thrown', damaged.saved === false && /^This is no replay/.test(damaged.line),
      JSON.stringify(damaged));

    // 3b. Without WebCodecs, the frames recorded as they are shown.
    await page.context().addInitScript(() => {
      delete window.VideoEncoder;
    });
    await page.reload();
    await waitForFrames(page, 2);
    const started = Date.now();
    const recorded = await downloadOf(page, async () => {
      outcome = await page.evaluate((t) => window.korvanixSaveVideo(t, 'recorded'), text);
    });
    const tookSeconds = (Date.now() - started) / 1000;
    check('without WebCodecs the video is recorded as it plays', outcome && outcome.saved === true &&
      recorded.name === 'recorded.webm', JSON.stringify(outcome));
    const clock = playClock(text);
    const playSeconds = clock[clock.length - 1] / 1000;
    check(`  ... taking as long as the play (${playSeconds} s), and saying so`, tookSeconds >= playSeconds &&
      (await lineText(page)).includes('takes as long as the play'), `${tookSeconds} s; ${await lineText(page)}`);
    const played = await page.evaluate(async (base64) => {
      const video = document.createElement('video');
      video.muted = true;
      video.src = URL.createObjectURL(new Blob([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], { type: 'video/webm' }));
      return new Promise((done) => {
        video.onloadeddata = () => done({ width: video.videoWidth, height: video.videoHeight });
        video.onerror = () => done({ error: String(video.error && video.error.message) });
      });
    }, recorded.bytes.toString('base64'));
    check('  ... a video Chromium plays, at 480 x 640', played.width === 480 && played.height === 640, JSON.stringify(played));

    // 4. Nor a video encoder nor a recorder: the page says what can.
    await page.context().addInitScript(() => {
      delete window.MediaRecorder;
    });
    await page.reload();
    await waitForFrames(page, 2);
    const refused = await page.evaluate((t) => window.korvanixSaveVideo(t, 'none'), text);
    const said = await lineText(page);
    check('without a video encoder or a recorder nothing is saved', refused.saved === false, JSON.stringify(refused));
    check('  ... and the page says the headless program can',
      said.startsWith('This browser cannot make videos; the headless program can: korvanix --headless --replay FILE --video OUT.webm'), said);
  });
} finally {
  rmSync(work, { recursive: true, force: true });
}
process.exit(status);
