// The music's voice in the page's audio thread: it plays out the frames the page renders.
//
// Frames come from sound/audio_web.js in chunks of interleaved stereo and are asked for before
// they run out, as far ahead and in chunks as large as the page says when it makes the worklet;
// when the page says that what plays has changed, the frames still waiting are dropped so that
// the change is heard at once.
'use strict';

class ExileMusic extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.ahead = options.processorOptions.ahead;  // frames asked for ahead of what plays
    this.chunk = options.processorOptions.chunk;  // frames asked for at a time
    this.chunks = [];  // Float32Arrays of interleaved frames, oldest first
    this.offset = 0;   // frames of the first chunk already played
    this.queued = 0;   // frames waiting, in all chunks
    this.asked = 0;    // frames asked for and not yet come
    this.port.onmessage = (event) => this.receive(event.data);
  }

  receive(message) {
    if (message.flush) {
      this.chunks = [];
      this.offset = 0;
      this.queued = 0;
    } else if (message.frames) {
      this.asked = Math.max(0, this.asked - message.frames.length / 2);
      this.chunks.push(message.frames);
      this.queued += message.frames.length / 2;
    }
  }

  askForMore() {
    while (this.queued + this.asked < this.ahead) {
      this.asked += this.chunk;
      this.port.postMessage({need: this.chunk});
    }
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    for (let i = 0; i < left.length && this.chunks.length > 0;) {
      const chunk = this.chunks[0];
      const frames = chunk.length / 2;
      const n = Math.min(left.length - i, frames - this.offset);
      for (let k = 0; k < n; ++k) {
        left[i + k] = chunk[2 * (this.offset + k)];
        right[i + k] = chunk[2 * (this.offset + k) + 1];
      }
      i += n;
      this.offset += n;
      this.queued -= n;
      if (this.offset === frames) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    this.askForMore();
    return true;
  }
}

registerProcessor('exile-music', ExileMusic);
