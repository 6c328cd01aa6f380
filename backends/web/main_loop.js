// The frame loop on the browser's animation frames, one pass each, in place
// of the runtime's own main loop: that one comes with canvas sizing, full
// screen and pointer lock, which the page never uses and a first visit
// should not download. Pausing stops the frames; resuming starts them again.
mergeInto(LibraryManager.library, {
  $korvanixLoop: {func: 0, generation: 0},
  $korvanixLoopStart__deps: ['$korvanixLoop', '$getWasmTableEntry'],
  $korvanixLoopStart: function() {
    var generation = ++korvanixLoop.generation;
    var frame = function() {
      if (ABORT || generation !== korvanixLoop.generation) return;
      getWasmTableEntry(korvanixLoop.func)();
      if (generation === korvanixLoop.generation) requestAnimationFrame(frame);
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
