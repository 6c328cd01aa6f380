// Saving a replay as a video, in the page: fetched only the first time a
// video is asked for (the service worker keeps it for offline visits).
// The frames come from the game itself (web_video.cpp): at 60 a second,
// each the game frame on screen at that moment by the recorded clock, as
// the headless exporter cuts them. They are encoded with WebCodecs (VP9,
// or VP8) into a WebM of our own writing, with the background sound in Opus
// where the game's sound was on; a browser without WebCodecs records the
// frames at real time with MediaRecorder, and one with neither says so.
'use strict';

(function() {
  var WIDTH = 240;
  var HEIGHT = 320;
  var SCALE = 2;  // whole pixels, no smoothing: 480 x 640
  var RATE = 60;
  var TRACK_RATE = 48000;
  var OPUS_FRAME = TRACK_RATE / 50;  // 20 ms
  var KEY_FRAME_EVERY = 10 * RATE;  // a player seeks quickly enough
  var BATCH = 16;  // frames the game gives at a time (its limit)
  var VIDEO_BITRATE = 1000000;
  var QUALITY_LEVEL = 30;  // VP9's quantizer, 0 to 63: sharp text, small files
  var AUDIO_BITRATE = 32000;
  var NO_VIDEOS = 'This browser cannot make videos; the headless program can: ' +
    'korvanix --headless --replay FILE --video OUT.webm';

  // --- the WebM file --------------------------------------------------------

  function bytesOf(text) { return new TextEncoder().encode(text); }
  function concat(parts) {
    var length = 0;
    parts.forEach(function(part) { length += part.length; });
    var out = new Uint8Array(length);
    var at = 0;
    parts.forEach(function(part) { out.set(part, at); at += part.length; });
    return out;
  }
  // An element id with its marker bits, as written.
  function idBytes(id) {
    var out = [];
    for (; id > 0; id = Math.floor(id / 256)) out.unshift(id % 256);
    return Uint8Array.from(out);
  }
  // A size as the shortest EBML number (all ones is "unknown": avoided).
  function sizeBytes(size) {
    var length = 1;
    while (length < 8 && size >= Math.pow(2, 7 * length) - 1) ++length;
    var out = new Uint8Array(length);
    for (var i = length - 1, rest = size; i >= 0; --i, rest = Math.floor(rest / 256)) out[i] = rest % 256;
    out[0] |= 1 << (8 - length);
    return out;
  }
  function element(id, body) {
    if (Array.isArray(body)) body = concat(body);
    return concat([idBytes(id), sizeBytes(body.length), body]);
  }
  // `width` bytes, big-endian: a fixed width keeps a size known ahead.
  function uintBytes(value, width) {
    if (!width) for (width = 1; width < 8 && value >= Math.pow(2, 8 * width); ++width);
    var out = new Uint8Array(width);
    for (var i = width - 1; i >= 0; --i, value = Math.floor(value / 256)) out[i] = value % 256;
    return out;
  }
  function uint(id, value, width) { return element(id, uintBytes(value, width)); }
  function signed(id, value) {
    var out = new Uint8Array(8);
    new DataView(out.buffer).setBigInt64(0, BigInt(Math.round(value)));
    return element(id, out);
  }
  function float(id, value) {
    var out = new Uint8Array(8);
    new DataView(out.buffer).setFloat64(0, value);
    return element(id, out);
  }
  function opusHead(preSkip) {
    var head = new Uint8Array(19);
    head.set(bytesOf('OpusHead'));
    var view = new DataView(head.buffer);
    head[8] = 1;  // version
    head[9] = 1;  // one channel
    view.setUint16(10, preSkip, true);
    view.setUint32(12, TRACK_RATE, true);
    return head;  // no gain, mapping family 0
  }

  // The whole file: the header, then the segment with its info, tracks,
  // cues (before the clusters, so a player finds them at once) and
  // clusters, each starting at a video key frame. `blocks` are
  // {track, ms, key, data} in time order.
  function webmFile(video, audio, blocks, durationMs) {
    var header = element(0x1A45DFA3, [uint(0x4286, 1), uint(0x42F7, 1), uint(0x42F2, 4), uint(0x42F3, 8),
      element(0x4282, bytesOf('webm')), uint(0x4287, 4), uint(0x4285, 2)]);
    var info = element(0x1549A966, [uint(0x2AD7B1, 1000000), float(0x4489, durationMs),
      element(0x4D80, bytesOf('korvanix')), element(0x5741, bytesOf('korvanix'))]);
    var picture = [uint(0xB0, video.width), uint(0xBA, video.height)];
    if (video.matrix !== undefined) picture.push(element(0x55B0, [uint(0x55B1, video.matrix), uint(0x55B9, video.range)]));
    var entries = [element(0xAE, [uint(0xD7, 1), uint(0x73C5, 1), uint(0x83, 1), uint(0x9C, 0),
      element(0x86, bytesOf(video.codecId)), element(0xE0, picture)])];
    if (audio) {
      entries.push(element(0xAE, [uint(0xD7, 2), uint(0x73C5, 2), uint(0x83, 2), uint(0x9C, 0),
        element(0x86, bytesOf('A_OPUS')), element(0x63A2, audio.head),
        uint(0x56AA, Math.round(audio.preSkip * 1e9 / TRACK_RATE)), uint(0x56BB, 80000000),
        element(0xE1, [float(0xB5, TRACK_RATE), uint(0x9F, 1)])]));
    }
    var tracks = element(0x1654AE6B, entries);

    // Clusters: a new one at each video key frame, and before a block's
    // time from its cluster's would pass 16 bits.
    var clusters = [];
    var open = null;
    blocks.forEach(function(block) {
      var videoKey = block.track === 1 && block.key;
      if (!open || (videoKey && open.hasVideo) || block.ms - open.ms > 30000) {
        open = { ms: block.ms, parts: [uint(0xE7, block.ms)], hasVideo: false, key: videoKey };
        clusters.push(open);
      }
      if (block.track === 1) open.hasVideo = true;
      var head = new Uint8Array(4);
      head[0] = 0x80 | block.track;
      new DataView(head.buffer).setInt16(1, block.ms - open.ms);
      if (block.discardNs) {
        // The end of the last sound packet, past the play, is left out.
        open.parts.push(element(0xA0, [element(0xA1, [head, block.data]), signed(0x75A2, block.discardNs)]));
        return;
      }
      head[3] = block.key ? 0x80 : 0;
      open.parts.push(element(0xA3, [head, block.data]));
    });
    clusters = clusters.map(function(cluster) {
      return { ms: cluster.ms, key: cluster.key, bytes: element(0x1F43B675, cluster.parts) };
    });
    // Cue positions are eight bytes each, so the cues' size is known first.
    var keyed = clusters.filter(function(cluster) { return cluster.key; });
    var cues = function(positions) {
      return element(0x1C53BB6B, keyed.map(function(cluster, i) {
        return element(0xBB, [uint(0xB3, cluster.ms, 8),
          element(0xB7, [uint(0xF7, 1), uint(0xF1, positions[i] || 0, 8)])]);
      }));
    };
    var at = info.length + tracks.length + cues([]).length;
    var positions = [];
    clusters.forEach(function(cluster) {
      if (cluster.key) positions.push(at);
      at += cluster.bytes.length;
    });
    var body = [info, tracks, cues(positions)].concat(clusters.map(function(cluster) { return cluster.bytes; }));
    var size = 0;
    body.forEach(function(part) { size += part.length; });
    return new Blob([header, idBytes(0x18538067), sizeBytes(size)].concat(body), { type: 'video/webm' });
  }

  // --- the pictures -----------------------------------------------------------

  // RGB565 to RGBA (little-endian words), widened as the page shows it.
  var widened = null;
  function widen() {
    if (widened) return widened;
    widened = new Uint32Array(65536);
    for (var p = 0; p < 65536; ++p) {
      var r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
      widened[p] = ((0xFF << 24) | (((b << 3) | (b >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((r << 3) | (r >> 2))) >>> 0;
    }
    return widened;
  }
  // One frame of the game into `rgba` at SCALE, every pixel a square.
  function scaleFrame(pixels, offset, rgba) {
    var table = widen();
    var out = new Uint32Array(rgba.buffer);
    var width = WIDTH * SCALE;
    for (var y = 0; y < HEIGHT; ++y) {
      var row = y * SCALE * width;
      for (var x = 0; x < WIDTH; ++x) {
        var value = table[pixels[offset + y * WIDTH + x]];
        for (var s = 0; s < SCALE; ++s) out[row + x * SCALE + s] = value;
      }
      for (var copy = 1; copy < SCALE; ++copy) out.copyWithin(row + copy * width, row, row + width);
    }
  }

  // --- the game's side ---------------------------------------------------------

  // The replay read and timed by the game, its frames in batches.
  function Replay(text) {
    var bytes = new TextEncoder().encode(text);
    var into = Module._korvanix_video_text(bytes.length + 1);
    Module.HEAPU8.set(bytes, into);
    Module.HEAPU8[into + bytes.length] = 0;
    this.frames = Module._korvanix_video_begin();
    if (this.frames < 0) throw new Refusal(Module.UTF8ToString(Module._korvanix_video_error()));
    this.lengthMs = Module._korvanix_video_length_ms();
    this.sound = [];
    for (var i = 0, change; (change = Module._korvanix_video_sound(i)) >= 0; ++i) {
      this.sound.push({ ms: Math.floor(change / 2), on: change % 2 === 1 });
    }
    this.next = 0;
  }
  Replay.prototype.batch = function() {
    var count = Math.min(BATCH, this.frames - this.next);
    var at = Module._korvanix_video_frames(count);
    if (!at) throw new Refusal(Module.UTF8ToString(Module._korvanix_video_error()));
    var flags = Module._korvanix_video_flags();
    this.next += count;
    return {
      count: count,
      flags: Module.HEAPU8.slice(flags, flags + count),
      pixels: new Uint16Array(Module.HEAPU8.slice(at, at + count * WIDTH * HEIGHT * 2).buffer),
    };
  };
  Replay.prototype.end = function() { Module._korvanix_video_end(); };
  Replay.prototype.heard = function() {
    return this.sound.some(function(change) { return change.on && change.ms < this.lengthMs; }, this);
  };

  // A reason for the player, not a fault of ours.
  function Refusal(line) { this.message = line; }

  // --- the sound -----------------------------------------------------------------

  // The loop at the track's rate, decoded by the browser, its points as the
  // page's own player has them.
  function decodeLoop() {
    var audio = Module.korvanixAudio;
    if (!audio || !audio.file) return Promise.reject(new Error('the page has no sound'));
    return fetch(audio.file).then(function(response) {
      if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
      return response.arrayBuffer();
    }).then(function(bytes) {
      var context = new OfflineAudioContext(1, 1, TRACK_RATE);
      return new Promise(function(done, fail) { context.decodeAudioData(bytes, done, fail); });
    }).then(function(buffer) {
      var start = Math.round(audio.loopStart * TRACK_RATE);
      var length = Math.round((audio.loopEnd - audio.loopStart) * TRACK_RATE);
      var samples = buffer.getChannelData(0);
      if (start + length > samples.length) throw new Error('the sound file is shorter than its loop');
      return samples.slice(start, start + length);
    });
  }

  // Samples [first, first + out.length) of the play at the track's rate: the
  // loop from its start at each start, silence while stopped.
  function renderSound(changes, loop, first, out) {
    var perMs = TRACK_RATE / 1000;
    var next = 0;  // the first change after the sample
    while (next < changes.length && changes[next].ms * perMs <= first) ++next;
    for (var i = 0; i < out.length; ++i) {
      var sample = first + i;
      while (next < changes.length && changes[next].ms * perMs <= sample) ++next;
      var last = next > 0 ? changes[next - 1] : null;
      out[i] = last && last.on ? loop[(sample - last.ms * perMs) % loop.length] : 0;
    }
  }

  // --- saving ---------------------------------------------------------------------

  var busy = Promise.resolve();
  var cancelled = false;

  // The line under the picture: the progress with its Cancel, then how it went.
  function line() {
    var box = document.getElementById('video-line');
    if (!box) {
      box = document.createElement('div');
      box.id = 'video-line';
      box.className = 'line video-save';
      box.setAttribute('role', 'status');
      var note = document.getElementById('note');
      note.parentNode.insertBefore(box, note.nextSibling);
    }
    return box;
  }
  function say(text, withCancel) {
    var box = line();
    box.textContent = text;
    if (withCancel) {
      var cancel = document.createElement('button');
      cancel.type = 'button';
      cancel.textContent = 'Cancel';
      cancel.style.marginLeft = '0.6em';
      cancel.addEventListener('click', function() { cancelled = true; });
      box.appendChild(cancel);
    }
    box.hidden = false;
    if (typeof fitScreen === 'function') fitScreen();
  }
  function progress(fraction) {
    var box = line();
    var text = 'Saving video\u2026 ' + Math.floor(fraction * 100) + ' %';
    if (box.firstChild && box.firstChild.nodeType === 3) box.firstChild.nodeValue = text;
    else say(text, true);
  }

  function offer(blob, baseName) {
    var url = URL.createObjectURL(blob);
    var link = document.createElement('a');
    link.href = url;
    link.download = baseName + '.webm';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function() { URL.revokeObjectURL(url); }, 60000);
  }

  function later() { return new Promise(function(done) { setTimeout(done, 0); }); }

  // VP9 at the headless exporter's constant quality where the browser takes
  // a quantizer (a still board costs next to nothing), else at a bitrate.
  function videoConfigs() {
    var size = { width: WIDTH * SCALE, height: HEIGHT * SCALE, framerate: RATE };
    return [
      { config: Object.assign({ codec: 'vp09.00.10.08', bitrateMode: 'quantizer' }, size), codecId: 'V_VP9',
        options: { vp9: { quantizer: QUALITY_LEVEL } } },
      { config: Object.assign({ codec: 'vp09.00.10.08', bitrate: VIDEO_BITRATE }, size), codecId: 'V_VP9' },
      { config: Object.assign({ codec: 'vp8', bitrate: VIDEO_BITRATE }, size), codecId: 'V_VP8' },
    ];
  }
  function pickVideo() {
    var options = videoConfigs();
    var next = function(i) {
      if (i >= options.length) return Promise.resolve(null);
      return VideoEncoder.isConfigSupported(options[i].config).then(function(answer) {
        return answer.supported ? options[i] : next(i + 1);
      }, function() { return next(i + 1); });
    };
    return next(0);
  }
  function pickAudio() {
    if (typeof AudioEncoder === 'undefined' || typeof AudioData === 'undefined') return Promise.resolve(null);
    var config = { codec: 'opus', sampleRate: TRACK_RATE, numberOfChannels: 1, bitrate: AUDIO_BITRATE };
    return AudioEncoder.isConfigSupported(config).then(function(answer) {
      return answer.supported ? config : null;
    }, function() { return null; });
  }

  // An encoder that failed is closed already.
  function close(encoder) {
    if (encoder && encoder.state !== 'closed') encoder.close();
  }

  // Matroska's colour numbers for what the encoder says it wrote.
  var MATRIX = { rgb: 0, bt709: 1, bt470bg: 5, smpte170m: 6 };

  async function encodeWithWebCodecs(replay, notes) {
    var chosen = await pickVideo();
    if (!chosen) return null;
    var blocks = [];
    var failure = null;
    var video = { width: WIDTH * SCALE, height: HEIGHT * SCALE, codecId: chosen.codecId };
    var encoder = new VideoEncoder({
      output: function(chunk, metadata) {
        var data = new Uint8Array(chunk.byteLength);
        chunk.copyTo(data);
        blocks.push({ track: 1, ms: Math.round(chunk.timestamp / 1000), key: chunk.type === 'key', data: data });
        var space = metadata && metadata.decoderConfig && metadata.decoderConfig.colorSpace;
        if (space && MATRIX[space.matrix] !== undefined) {
          video.matrix = MATRIX[space.matrix];
          video.range = space.fullRange ? 2 : 1;
        }
      },
      error: function(error) { failure = failure || error; },
    });
    encoder.configure(chosen.config);

    // The sound, where it was on in the play and the browser can encode it.
    var audio = null;
    var audioEncoder = null;
    var loop = null;
    var audioBlocks = [];
    if (replay.heard()) {
      var audioConfig = await pickAudio();
      if (!audioConfig) {
        notes.push('This browser cannot encode sound: the video is silent.');
      } else {
        try {
          loop = await decodeLoop();
        } catch (error) {
          notes.push('The background sound could not be read (' + error.message + '): the video is silent.');
        }
      }
      if (audioConfig && loop) {
        audio = { preSkip: 0, head: null };
        audioEncoder = new AudioEncoder({
          output: function(chunk, metadata) {
            var data = new Uint8Array(chunk.byteLength);
            chunk.copyTo(data);
            audioBlocks.push({ track: 2, ms: Math.round(chunk.timestamp / 1000), key: true, data: data,
              endUs: chunk.timestamp + (chunk.duration || OPUS_FRAME * 1e6 / TRACK_RATE) });
            var description = metadata && metadata.decoderConfig && metadata.decoderConfig.description;
            if (description && !audio.head) {
              var head = new Uint8Array(description.buffer || description, description.byteOffset || 0, description.byteLength);
              if (head.length >= 19 && new TextDecoder().decode(head.subarray(0, 8)) === 'OpusHead') {
                audio.head = head.slice();
                audio.preSkip = new DataView(audio.head.buffer).getUint16(10, true);
              }
            }
          },
          error: function(error) { failure = failure || error; },
        });
        audioEncoder.configure(audioConfig);
      }
    }

    var rgba = new Uint8Array(WIDTH * SCALE * HEIGHT * SCALE * 4);
    var trackSamples = Math.round(replay.lengthMs * TRACK_RATE / 1000);
    var audioPackets = audioEncoder ? Math.ceil(trackSamples / OPUS_FRAME) : 0;
    var audioDone = 0;
    var samples = new Float32Array(OPUS_FRAME);
    var soundUpTo = function(ms) {
      for (; audioDone < audioPackets && audioDone * 20 <= ms; ++audioDone) {
        var first = audioDone * OPUS_FRAME;
        samples.fill(0);
        renderSound(replay.sound, loop, first, samples.subarray(0, Math.max(0, Math.min(OPUS_FRAME, trackSamples - first))));
        var data = new AudioData({ format: 'f32-planar', sampleRate: TRACK_RATE, numberOfFrames: OPUS_FRAME,
          numberOfChannels: 1, timestamp: Math.round(first * 1e6 / TRACK_RATE), data: samples });
        audioEncoder.encode(data);
        data.close();
      }
    };
    // Every frame and the sound up to it; a cancel or a failure stops it.
    var encodeFrames = async function() {
      while (replay.next < replay.frames) {
        if (cancelled || failure) break;
        var batch = replay.batch();
        for (var i = 0; i < batch.count; ++i) {
          var index = replay.next - batch.count + i;
          if (batch.flags[i] & 1) scaleFrame(batch.pixels, i * WIDTH * HEIGHT, rgba);
          var frame = new VideoFrame(rgba, { format: 'RGBA', codedWidth: WIDTH * SCALE, codedHeight: HEIGHT * SCALE,
            timestamp: Math.round(index * 1e6 / RATE), duration: Math.round(1e6 / RATE) });
          encoder.encode(frame, Object.assign({ keyFrame: index % KEY_FRAME_EVERY === 0 }, chosen.options));
          frame.close();
          if (audioEncoder) soundUpTo(Math.round(index * 1000 / RATE));
        }
        progress(replay.next / replay.frames);
        // The encoders catch up, and the page takes a click (Cancel).
        await later();
        while (!failure && (encoder.encodeQueueSize > 8 || (audioEncoder && audioEncoder.encodeQueueSize > 32))) await later();
      }
      if (!cancelled && !failure) {
        if (audioEncoder) soundUpTo(Infinity);
        await encoder.flush();
        if (audioEncoder) await audioEncoder.flush();
      }
    };
    try {
      await encodeFrames();
    } catch (error) {
      close(encoder);
      close(audioEncoder);
      throw error;
    }
    close(encoder);
    close(audioEncoder);
    if (failure) throw failure;
    if (cancelled) return false;
    if (audio && !audio.head) audio.head = opusHead(audio.preSkip);
    // Sound past the play's end is not kept: its last packet is cut there.
    var endUs = replay.lengthMs * 1000 + (audio ? audio.preSkip * 1e6 / TRACK_RATE : 0);
    audioBlocks = audioBlocks.filter(function(block) { return block.ms < replay.lengthMs; });
    var last = audioBlocks[audioBlocks.length - 1];
    if (last && last.endUs > endUs) last.discardNs = (last.endUs - endUs) * 1000;
    var all = blocks.concat(audioBlocks).sort(function(a, b) { return a.ms - b.ms || a.track - b.track; });
    return webmFile(video, audio && audioBlocks.length > 0 ? audio : null, all, replay.lengthMs);
  }

  // Without WebCodecs: the frames drawn at their moments on a canvas of our
  // own, recorded as they come. It takes as long as the play; no sound.
  async function recordAtRealTime(replay, notes) {
    var canvas = document.createElement('canvas');
    if (typeof MediaRecorder === 'undefined' || !canvas.captureStream) return null;
    canvas.width = WIDTH * SCALE;
    canvas.height = HEIGHT * SCALE;
    var context = canvas.getContext('2d');
    var image = context.createImageData(WIDTH * SCALE, HEIGHT * SCALE);
    var stream = canvas.captureStream(RATE);
    var type = ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm'].filter(function(kind) {
      return MediaRecorder.isTypeSupported(kind);
    })[0];
    if (!type) return null;
    notes.push('This browser records the video as it plays: it takes as long as the play, and is silent.');
    var pieces = [];
    var recorder = new MediaRecorder(stream, { mimeType: type, videoBitsPerSecond: VIDEO_BITRATE });
    recorder.ondataavailable = function(event) { if (event.data.size > 0) pieces.push(event.data); };
    var stopped = new Promise(function(done) { recorder.onstop = done; });
    recorder.start(1000);
    var started = performance.now();
    while (replay.next < replay.frames && !cancelled) {
      var batch = replay.batch();
      for (var i = 0; i < batch.count && !cancelled; ++i) {
        var index = replay.next - batch.count + i;
        var wait = started + index * 1000 / RATE - performance.now();
        if (wait > 0) await new Promise(function(done) { setTimeout(done, wait); });
        if (batch.flags[i] & 1) {
          scaleFrame(batch.pixels, i * WIDTH * HEIGHT, image.data);
          context.putImageData(image, 0, 0);
        }
      }
      progress(replay.next / replay.frames);
    }
    var wait = started + replay.lengthMs - performance.now();
    if (!cancelled && wait > 0) await new Promise(function(done) { setTimeout(done, wait); });
    recorder.stop();
    stream.getTracks().forEach(function(track) { track.stop(); });
    await stopped;
    return cancelled ? false : new Blob(pieces, { type: 'video/webm' });
  }

  async function save(replayText, baseName) {
    cancelled = false;
    var notes = [];
    if (typeof VideoEncoder === 'undefined' && (typeof MediaRecorder === 'undefined' ||
        !document.createElement('canvas').captureStream)) {
      say(NO_VIDEOS);
      return { saved: false, line: NO_VIDEOS };
    }
    if (typeof Module === 'undefined' || !Module._korvanix_video_begin || !Module.korvanixDump) {
      var early = 'The game is still loading: try again in a moment.';
      say(early);
      return { saved: false, line: early };
    }
    // The page sleeps meanwhile, as when hidden: its clock stands, its sound
    // is silent, and watching goes on from where it stopped.
    say('Saving video\u2026 0 %', true);
    Module.korvanixVideoBusy = true;
    Module._korvanix_visibility(1);
    var replay = null;
    var outcome;
    try {
      replay = new Replay(replayText);
      var made = null;
      if (typeof VideoEncoder !== 'undefined') made = await encodeWithWebCodecs(replay, notes);
      if (made === null) made = await recordAtRealTime(replay, notes);
      if (made === null) {
        outcome = { saved: false, line: NO_VIDEOS };
      } else if (made === false) {
        outcome = { saved: false, line: 'The video was not saved.' };
      } else {
        offer(made, baseName);
        var line = 'Saved ' + baseName + '.webm (' + (replay.lengthMs / 1000).toFixed(1) + ' s, ' +
          Math.max(1, Math.round(made.size / 1024)) + ' KB).';
        outcome = { saved: true, line: notes.concat([line]).join(' '), bytes: made.size };
      }
    } catch (error) {
      var reason = error instanceof Refusal ? error.message : 'The video could not be made: ' + (error && error.message || error) + '.';
      outcome = { saved: false, line: notes.concat([reason]).join(' ') };
    } finally {
      if (replay) replay.end();
      Module.korvanixVideoBusy = false;
      Module._korvanix_visibility(document.hidden ? 1 : 0);
    }
    say(outcome.line);
    return outcome;
  }

  // One at a time, in the order asked; never rejects.
  window.korvanixVideoSave = function(replayText, baseName) {
    var run = busy.then(function() { return save(String(replayText), String(baseName || 'korvanix')); })
      .catch(function(error) {
        var text = 'The video could not be made: ' + (error && error.message || error) + '.';
        try { say(text); } catch (ignored) { /* the line is all there is to say */ }
        return { saved: false, line: text };
      });
    busy = run;
    return run;
  };
})();
