// Plays the web build in a headless browser, as a player would: the
// page served on 127.0.0.1, real mouse and touch presses on the canvas,
// and the canvas's pixels checked against the artwork.
//
//   node play_test.mjs        (after `make web`; `make test-web` does both)
import {
  WIDTH, HEIGHT, runPageTest, waitForFrames, canvasPixels, pagePixels, differingRows, countColour,
  soundLayout, dump, tap,
} from './harness.mjs';

const PROFILE = '/profile/korvanixqd.sav';

const title = pagePixels('title.bmp');
const board = pagePixels('board.bmp');
const status = await runPageTest({}, async ({ page, server, check }) => {
  // 1. The title page, scaled whole-number and pixelated.
  await page.goto(server.url);
  await waitForFrames(page, 3);
  let state = await dump(page);
  check('the page opens on the title screen', state.screenState === 0 && state.running === true,
    JSON.stringify(state));
  check('the tab carries the window title', await page.title() === 'Korvanix - Quelldeck');
  let rows = differingRows(await canvasPixels(page), title);
  const outside = [...rows.keys()].filter((row) => row < 58 || row > 78);
  check('the canvas shows the title page picture', outside.length === 0,
    `rows differing from title.bmp: ${outside.slice(0, 10).join(', ')}`);
  check('the caption is drawn over it at y 60', rows.size > 0);

  for (const [width, height, cssWidth] of [[480, 640, 480], [1000, 1000, 720], [700, 400, 240], [200, 300, 200]]) {
    await page.setViewportSize({ width, height });
    await waitForFrames(page, (await dump(page)).framesOffered + 2);
    const laid = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const rect = canvas.getBoundingClientRect();
      return { width: rect.width, height: rect.height, rendering: getComputedStyle(canvas).imageRendering };
    });
    check(`a ${width} x ${height} window shows the screen ${cssWidth} wide`,
      Math.abs(laid.width - cssWidth) < 0.05 && Math.abs(laid.height - cssWidth * 4 / 3) < 0.05,
      JSON.stringify(laid));
    check(`  ... pixelated`, laid.rendering === 'pixelated', laid.rendering);
  }
  await page.setViewportSize({ width: 1000, height: 1000 });

  // 2. A press beside the picture is no tap.
  const box = await page.locator('#screen').boundingBox();
  const downsBefore = state.stylusDowns;
  await page.mouse.click(box.x - 20, box.y + 20);
  await page.mouse.click(box.x + 20, box.y + 20, { button: 'right' });
  await waitForFrames(page, (await dump(page)).framesOffered + 3);
  state = await dump(page);
  check('presses beside the picture and right clicks are no taps',
    state.stylusDowns === downsBefore && state.screenState === 0, JSON.stringify(state));

  // 3. A standing laid down in the browser's file system, then a play.
  await page.evaluate((path) => Module.FS.writeFile(path, '250\n4\n777\n3\n42\n'), PROFILE);
  await tap(page, 120, 110);
  state = await dump(page);
  check('a tap on the login button starts a play', state.screenState === 1, JSON.stringify(state));
  check('  ... from the stored standing', state.score === 250 && state.hacks === 4 && state.cpuLevel === 3 && state.money <= 777,
    JSON.stringify(state));
  check('  ... and a host is on the map from the first frame', state.activeHostCount >= 1 && state.slotActive.includes(1),
    JSON.stringify(state));
  const pixels = await canvasPixels(page);
  rows = differingRows(pixels, board);
  const fromTitle = [...differingRows(pixels, title).values()].reduce((sum, n) => sum + n, 0);
  check('the canvas shows the board page', rows.size > 0 && fromTitle > WIDTH * HEIGHT / 2,
    `${fromTitle} pixels differ from the title page`);
  const bottomBar = [...rows.keys()].filter((row) => row >= 318);
  check('  ... its bottom edge untouched', bottomBar.length === 0, bottomBar.join(', '));
  const host = state.hosts[state.slotActive.indexOf(1)];
  const ORANGE = [255, 48, 0];
  const near = countColour(pixels, ORANGE, host.x - 8, host.y - 8, host.x + 8, host.y + 8);
  const onPage = countColour(board, ORANGE, host.x - 8, host.y - 8, host.x + 8, host.y + 8);
  check(`an orange host marker is drawn at (${host.x}, ${host.y})`, near >= 8 && onPage === 0,
    `${near} orange pixels there, ${onPage} on the page itself`);

  // 4. The looping sound: running after the first press, switched off and on.
  const layout = soundLayout();
  const expectedSeconds = layout.fileSeconds;
  const audio = () => page.evaluate(() => {
    const a = Module.korvanixAudio;
    return {
      state: a.context && a.context.state,
      playing: !!a.source,
      loop: !!(a.source && a.source.loop),
      loopStart: a.source ? a.source.loopStart : -1,
      loopEnd: a.source ? a.source.loopEnd : -1,
      seconds: a.buffer ? a.buffer.duration : -1,
    };
  });
  await page.waitForFunction(() => Module.korvanixAudio.source !== null, null, { timeout: 10000 });
  let sound = await audio();
  check('the background sound loops after the first tap',
    sound.state === 'running' && sound.playing && sound.loop && Math.abs(sound.seconds - expectedSeconds) < 0.01,
    `${JSON.stringify(sound)}, expected ${expectedSeconds} s`);
  check('  ... over the loop inside the file',
    Math.abs(sound.loopStart - layout.loopStart) < 1e-6 &&
      Math.abs(sound.loopEnd - sound.loopStart - layout.loopSeconds) < 1e-6,
    `${JSON.stringify(sound)}, expected ${JSON.stringify(layout)}`);
  await tap(page, 214, 156);
  state = await dump(page);
  sound = await audio();
  check('the ON/OFF field stops it', state.soundOn === 0 && state.soundPlaying === false && !sound.playing,
    `${JSON.stringify(sound)} soundOn ${state.soundOn}`);
  await tap(page, 214, 156);
  state = await dump(page);
  sound = await audio();
  check('  ... and starts it again', state.soundOn === 1 && state.soundPlaying === true && sound.playing && sound.loop,
    `${JSON.stringify(sound)} soundOn ${state.soundOn}`);

  // 5. EXIT: back on the title, the standing saved and written through.
  await page.waitForTimeout(1200);
  await tap(page, 217, 309);
  await waitForFrames(page, (await dump(page)).framesOffered + 2);
  state = await dump(page);
  check('EXIT returns to the title', state.screenState === 0, JSON.stringify(state));
  rows = differingRows(await canvasPixels(page), title);
  check('  ... and the title page is drawn again', [...rows.keys()].every((row) => row >= 58 && row <= 78));
  const saved = state.profile;
  const lines = saved.split('\n');
  check('the profile holds the five lines of the standing',
    lines.length === 6 && lines[5] === '' && lines[0] === '250' && lines[1] === '4' &&
      Number(lines[2]) <= 777 && lines[3] === '3' && Number(lines[4]) >= 43,
    JSON.stringify(saved));
  await page.waitForFunction(() => Module.korvanixStore.saves >= 1 && !Module.korvanixStore.busy, null,
    { timeout: 10000 });
  check('  ... and it reaches the browser\'s storage', true);

  // 6. A reload reads the standing back before the first frame.
  await page.reload();
  await waitForFrames(page, 1);
  state = await dump(page);
  check('after a reload the saved standing is read back',
    state.profile === saved && state.savedScore === 250 && state.savedHacks === 4 &&
      state.savedMoney === Number(lines[2]) && state.savedCpuLevel === Number(lines[3]) &&
      state.savedPlaySeconds === Number(lines[4]),
    `${JSON.stringify(state)} saved ${JSON.stringify(saved)}`);

  // 7. A finger: one tap, not a tap and a mouse press, and the play starts.
  await tap(page, 5, 5, 'touch');
  await waitForFrames(page, (await dump(page)).framesOffered + 3);
  state = await dump(page);
  check('a touch is exactly one tap and starts a play', state.stylusDowns === 1 && state.screenState === 1,
    JSON.stringify(state));
  check('  ... from the standing read back', state.score === 250 && state.hacks === 4, JSON.stringify(state));
  await tap(page, 217, 309, 'touch');
  await waitForFrames(page, (await dump(page)).framesOffered + 2);
  await page.waitForFunction(() => !Module.korvanixStore.busy, null, { timeout: 10000 });
  const profileBeforeQuit = (await dump(page)).profile;

  // 8. The exit button on the title ends the program; the tab stays.
  await tap(page, 120, 165);
  state = await dump(page);
  const framesAtQuit = state.framesOffered;
  await page.waitForTimeout(300);
  const after = await dump(page);
  sound = await audio();
  const note = await page.evaluate(() => {
    const element = document.getElementById('note');
    return element.hidden ? '' : element.textContent;
  });
  check('EXIT THE CONSOLE ends the loop', state.running === false && after.framesOffered === framesAtQuit,
    JSON.stringify(after));
  check('  ... stops the sound', after.soundPlaying === false && !sound.playing, JSON.stringify(sound));
  check('  ... leaves the profile as it was', after.profile === profileBeforeQuit);
  check('  ... and says how to play again', note.includes('Tap the screen'), note);
});
process.exit(status);
