// The page's half of the web audio engine (sound/audio_web.cpp), put in front of the game's
// script: the Web Audio graph that plays the music. Its worklet (audio_web_worklet.js, beside
// the page) plays out frames and asks for more; the answer is rendered by the game's
// WebAssembly, which may be asked while it is suspended waiting for input.
//
// Browsers hold sound back until the player has done something on the page: the graph then
// waits, asks for nothing and so renders nothing, and the first key press or click starts it,
// the song that plays then from its beginning.
Module.exileAudio = (function() {
  var context = null;
  var node = null;
  var closed = false;

  function render(frames) {
    if (closed) return;
    var at = Module._exile_audio_render(frames) >> 2;
    var samples = HEAPF32.slice(at, at + 2 * frames);
    node.port.postMessage({frames: samples}, [samples.buffer]);
  }

  // Every kind of press tries: one that the browser does not count as the player's (a lone
  // Shift, say) leaves the sound held back for the next.
  function startOnFirstGesture() {
    var events = ['keydown', 'mousedown', 'pointerup', 'touchend', 'click'];
    function resume() {
      if (closed) return;
      context.resume().then(function() {
        if (context.state !== 'running') return;
        events.forEach(function(name) {
          window.removeEventListener(name, resume, true);
        });
      });
    }
    events.forEach(function(name) {
      window.addEventListener(name, resume, true);
    });
  }

  return {
    // Opens the graph at the game's rate, or at the browser's own where it cannot play at that
    // one; gives the rate it plays at, or 0 where the browser has no Web Audio (the music is
    // then silent).
    open: function(rate) {
      if (typeof AudioContext === 'undefined' || typeof AudioWorkletNode === 'undefined') return 0;
      try {
        context = new AudioContext({sampleRate: rate, latencyHint: 'playback'});
      } catch (e) {
        context = new AudioContext({latencyHint: 'playback'});
      }
      if (context.state !== 'running') startOnFirstGesture();
      // The page may put its own controls (a volume) between the music and the speakers.
      var output = Module.exileSoundOutput ? Module.exileSoundOutput(context) : context.destination;
      var worklet = new URL(Module.exileAudioWorklet || 'audio_web_worklet.js', document.baseURI);
      context.audioWorklet.addModule(worklet.href).then(function() {
        if (closed) return;
        node = new AudioWorkletNode(
            context, 'exile-music', {numberOfInputs: 0, outputChannelCount: [2]});
        node.port.onmessage = function(event) {
          render(event.data.need);
        };
        node.connect(output);
      }, function(e) {
        console.error('exile: the music cannot play: ' + e);
      });
      return context.sampleRate;
    },
    changed: function() {
      if (node) node.port.postMessage({flush: true});
    },
    close: function() {
      closed = true;
      if (context) context.close();
    }
  };
})();
