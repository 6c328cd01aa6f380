// The frame loop on the browser's animation frames, one pass each, in place
// of the runtime's own main loop: that one comes with canvas sizing, full
// screen and pointer lock, which the page never uses and a first visit
// should not download. Pausing stops the frames; resuming starts them again.
mergeInto(LibraryManager.library, {
  $korvanixLoop: {func: 0, generation: 0, since: 0, timer: false, due: 0},
  $korvanixLoopStart__deps: ['$korvanixLoop', '$getWasmTableEntry'],
  $korvanixLoopStart: function() {
    var generation = ++korvanixLoop.generation;
    // A browser pays for every animation frame a page asks for, even one
    // that changes nothing. Once the screen has stood still for a few
    // passes the passes go on, at the same 60 a second, on a timer. A lone
    // new frame (a board's clock moves once a second) is put on the canvas
    // from the timer too; a second one soon after means something moves,
    // and the passes go back to the animation frames, so it is shown in
    // step with the display.
    var STILL_PASSES = 6;
    var LONE_PASSES = 30;
    var PERIOD_MS = 1000 / 60;
    korvanixLoop.since = 0;
    korvanixLoop.timer = false;
    var frame = function() {
      if (ABORT || generation !== korvanixLoop.generation) return;
      var presents = Module.korvanixPresents;
      getWasmTableEntry(korvanixLoop.func)();
      if (generation !== korvanixLoop.generation) return;
      var fresh = Module.korvanixPresents !== presents;
      var lone = fresh && korvanixLoop.since >= LONE_PASSES;
      korvanixLoop.since = fresh ? 0 : korvanixLoop.since + 1;
      var now = performance.now();
      if (fresh && !(korvanixLoop.timer && lone)) {
        korvanixLoop.timer = false;
      } else if (!korvanixLoop.timer && korvanixLoop.since >= STILL_PASSES) {
        korvanixLoop.timer = true;
        korvanixLoop.due = now;
      }
      if (!korvanixLoop.timer) {
        requestAnimationFrame(frame);
        return;
      }
      var due = korvanixLoop.due + PERIOD_MS;
      korvanixLoop.due = due < now ? now : due;
      setTimeout(frame, korvanixLoop.due - now);
    };
    requestAnimationFrame(frame);
  },
  emscripten_set_main_loop__deps: ['$korvanixLoop', '$korvanixLoopStart'],
  emscripten_set_main_loop__sig: 'viii',
  emscripten_set_main_loop: function(func, fps, simulateInfiniteLoop) {
    korvanixLoop.func = func;
    korvanixLoopStart();
    if (simulateInfiniteLoop) throw 'unwind';
  },
  emscripten_pause_main_loop__deps: ['$korvanixLoop'],
  emscripten_pause_main_loop__sig: 'v',
  emscripten_pause_main_loop: function() {
    ++korvanixLoop.generation;
  },
  emscripten_resume_main_loop__deps: ['$korvanixLoop', '$korvanixLoopStart'],
  emscripten_resume_main_loop__sig: 'v',
  emscripten_resume_main_loop: function() {
    if (korvanixLoop.func) korvanixLoopStart();
  },
  emscripten_cancel_main_loop__deps: ['$korvanixLoop'],
  emscripten_cancel_main_loop__sig: 'v',
  emscripten_cancel_main_loop: function() {
    korvanixLoop.func = 0;
    ++korvanixLoop.generation;
  },
});
