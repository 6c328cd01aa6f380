// The page's volume: a labelled control beside the picture in steps of 10 %,
// the - and = keys as in the window on any page, applied to the background
// sound's gain and kept for the next visit; the game's sound switch stays
// the game's.
//
//   node volume_test.mjs      (after `make web`; `make test-web` does both)
import { runPageTest, waitForFrames, dump, tap } from './harness.mjs';

// The control as the player sees it and the gain the sound goes through.
const volume = (page) => page.evaluate(() => {
  const input = document.getElementById('volume-level');
  const audio = Module.korvanixAudio;
  return {
    control: Number(input.value),
    shown: input.nextElementSibling.value,
    label: input.labels.length ? input.labels[0].textContent : '',
    gain: audio && audio.gain ? Math.round(audio.gain.gain.value * 100) : null,
  };
});

async function key(page, name, times = 1) {
  for (let i = 0; i < times; ++i) await page.keyboard.press(name);
  await waitForFrames(page, (await dump(page)).framesOffered + 2);
}

const status = await runPageTest({ device: { viewport: { width: 480, height: 900 } } }, async ({ page, server, check }) => {
  await page.goto(server.url);
  await waitForFrames(page, 3);
  let level = await volume(page);
  check('a labelled volume control starts at 100 %', level.label === 'Volume' && level.control === 100 &&
    level.shown === '100%', JSON.stringify(level));
  const visible = await page.evaluate(() => {
    const box = document.getElementById('volume').getBoundingClientRect();
    const screen = document.getElementById('screen').getBoundingClientRect();
    return getComputedStyle(document.getElementById('volume')).visibility === 'visible' &&
      (box.top >= screen.bottom || box.bottom <= screen.top);
  });
  check('  ... beside the picture, not over it', visible);

  // Keys on the title: no tap, the level moves.
  const downs = (await dump(page)).stylusDowns;
  await key(page, '-', 3);
  level = await volume(page);
  check('- on the title lowers the volume by 10 % a press', level.control === 70 && level.shown === '70%',
    JSON.stringify(level));
  check('  ... and taps nothing', (await dump(page)).stylusDowns === downs && (await dump(page)).screenState === 0);

  await tap(page, 120, 110);
  await page.waitForFunction(() => Module.korvanixAudio && Module.korvanixAudio.gain, null, { timeout: 10000 });
  level = await volume(page);
  let state = await dump(page);
  check('a play sounds through the player\'s gain', state.soundPlaying === true && level.gain === 70,
    JSON.stringify({ level, sound: state.soundPlaying }));

  for (const [name, press, times, want] of [
    ['= raises it', '=', 2, 90],
    ['= stops at 100 %', '=', 3, 100],
    ['- stops at 0 %', '-', 12, 0],
    ['+ raises it too', '+', 1, 10],
  ]) {
    await key(page, press, times);
    level = await volume(page);
    check(name, level.control === want && level.gain === want, JSON.stringify(level));
  }
  await page.locator('#volume-level').fill('40');
  level = await volume(page);
  check('the control sets the gain', level.control === 40 && level.gain === 40 && level.shown === '40%',
    JSON.stringify(level));
  state = await dump(page);
  check('  ... and leaves the game\'s sound switch on', state.soundPlaying === true, JSON.stringify(state));

  await page.reload();
  await waitForFrames(page, 3);
  level = await volume(page);
  check('the level is kept across a reload', level.control === 40 && level.shown === '40%', JSON.stringify(level));
  await tap(page, 120, 110);
  await page.waitForFunction(() => Module.korvanixAudio && Module.korvanixAudio.gain, null, { timeout: 10000 });
  level = await volume(page);
  state = await dump(page);
  check('  ... and the next play sounds at it, with the game\'s sound on',
    level.gain === 40 && state.soundPlaying === true, JSON.stringify({ level, sound: state.soundPlaying }));
});
process.exit(status);
