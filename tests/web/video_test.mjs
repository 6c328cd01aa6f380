// An exported video plays in the browser: Debian's Chromium loads the WebM
// in a <video>, reads its length and size, and shows its first frame.
//
//   KORVANIX_HEADLESS=build/release/korvanix node video_test.mjs
// Without the headless program the test is skipped.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { REPO, runPageTest } from './harness.mjs';

const HEADLESS = process.env.KORVANIX_HEADLESS || '';
if (HEADLESS === '' || !existsSync(HEADLESS)) {
  console.log(`skip: no headless program at KORVANIX_HEADLESS=${HEADLESS || '(unset)'}`);
  process.exit(0);
}
const work = mkdtempSync(join(tmpdir(), 'korvanix-video-test-'));
const replay = join(REPO, 'tests', 'replays', 'win.replay');
const clips = [
  { name: 'clip.webm', args: ['--from', '30', '--to', '50'], seconds: 20, width: 480, height: 640 },
  { name: 'exact.webm', args: ['--from', '1:00', '--to', '1:05', '--scale', '1', '--lossless'],
    seconds: 5, width: 240, height: 320 },
];
for (const clip of clips) {
  const run = spawnSync(HEADLESS, ['--headless', '--replay', replay, '--video', join(work, clip.name),
    ...clip.args], { encoding: 'utf8', timeout: 300000 });
  if (run.status !== 0) throw new Error(`the export failed: ${run.stderr}`);
}
writeFileSync(join(work, 'index.html'), '<!doctype html><title>clips</title><body></body>');

const status = await runPageTest({ root: work }, async ({ page, server, check }) => {
  await page.goto(server.url);
  for (const clip of clips) {
    const seen = await page.evaluate((src) => new Promise((done) => {
      const video = document.createElement('video');
      video.muted = true;
      video.preload = 'auto';
      video.onloadeddata = () => done({ duration: video.duration, width: video.videoWidth,
        height: video.videoHeight, error: null });
      video.onerror = () => done({ error: video.error ? video.error.message || String(video.error.code) : '?' });
      video.src = src;
      document.body.append(video);
    }), clip.name);
    check(`${clip.name} loads in a <video>`, seen.error === null, seen.error);
    check(`${clip.name} lasts ${clip.seconds} s`, Math.abs(seen.duration - clip.seconds) <= 1 / 60,
      `${seen.duration} s`);
    check(`${clip.name} is ${clip.width} x ${clip.height}`,
      seen.width === clip.width && seen.height === clip.height, `${seen.width} x ${seen.height}`);
  }
});
rmSync(work, { recursive: true, force: true });
process.exit(status);
