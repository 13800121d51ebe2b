// The page's half of the web audio engine: the Web Audio graph and the music module it loads.
//
// It is put in front of the game's script; the game's half is sound/audio_web.cpp, the music
// module sound/music_web.cpp, and the worklet that plays out the frames audio_web_worklet.js.
//
// The music module is loaded once the game runs, so that the title never waits for it: until
// it has arrived the songs are kept here and the worklet is given silence; when it comes, every
// song the game wants playing starts from its beginning.
//
// Browsers hold sound back until the player has done something on the page: the graph then
// waits, asks for nothing and so renders nothing, and the first key press or click starts it,
// the song that plays then from its beginning.
Module.exileAudio = (function() {
  var context = null;
  var node = null;
  var closed = false;
  var music = null;  // the music module, once it has arrived
  var songs = [];    // {bytes, separation, playing, number: the music module's (-1: no song)}
  var settle;
  var arrived = new Promise(function(resolve) {
    settle = resolve;
  });

  function render(frames) {
    if (closed) return;
    var samples;
    if (music) {
      var at = music._music_render(context.sampleRate, frames) >> 2;
      samples = music.HEAPF32.slice(at, at + 2 * frames);
    } else {
      samples = new Float32Array(2 * frames);
    }
    node.port.postMessage({frames: samples}, [samples.buffer]);
  }

  // How far ahead the worklet asks the page to render, in frames, and in chunks of how many: a
  // quarter of a second at the game's rate rides out a busy moment of the page, and a play or a
  // stop is heard at once all the same. The worklet is given both when it is made.
  var AHEAD = 8192, CHUNK = 2048;

  // What plays has changed: the frames rendered ahead are dropped, so that it is heard at once,
  // and as far ahead as the worklet asks is rendered at once, so that the worklet has it before
  // it asks: the page is busy with the game's answer at that moment, or with the music module
  // that has just arrived.
  function changed() {
    if (!node) return;
    node.port.postMessage({flush: true});
    if (music)
      for (var frames = 0; frames < AHEAD; frames += CHUNK) render(CHUNK);
  }

  // Hands a song to the music module, which keeps it if it is a song.
  function give(song) {
    var room = music._music_room(song.bytes.length);
    music.HEAPU8.set(song.bytes, room);
    song.number = music._music_song(room, song.bytes.length);
    song.bytes = null;  // the music module has its own copy
    if (song.number < 0) return;
    music._music_separation(song.number, song.separation);
    if (song.playing) music._music_play(song.number);
  }

  function loadMusic() {
    var script = document.createElement('script');
    script.src = new URL(Module.exileMusicScript || 'exile_music.js', document.baseURI).href;
    script.onload = function() {
      ExileMusic().then(function(module) {
        settle();
        if (closed) return;
        music = module;
        songs.forEach(give);
        changed();
      }, fail);
    };
    script.onerror = function() {
      fail('its module did not load');
    };
    document.head.appendChild(script);
  }

  function fail(why) {
    console.error('exile: the music cannot play: ' + why);
    settle();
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

  // The worklet's module, asked for again (twice, a moment apart) when it does not come: on a
  // first visit the service worker may take the page over while the module is on its way, and a
  // busy machine or link can drop the load, which would leave the whole game silent.
  function addWorklet(href, again) {
    return context.audioWorklet.addModule(href).catch(function(error) {
      if (again <= 0 || closed) throw error;
      return new Promise(function(resolve) {
        setTimeout(resolve, 300);
      }).then(function() {
        return addWorklet(href, again - 1);
      });
    });
  }

  return {
    // Settles once the music module has arrived, or cannot come.
    arrived: arrived,
    // Opens the graph at the game's rate, or at the browser's own where it cannot play at that
    // one, and starts loading the music module; gives the rate it plays at, or 0 where the
    // browser has no Web Audio (the music is then silent).
    open: function(rate) {
      if (typeof AudioContext === 'undefined' || typeof AudioWorkletNode === 'undefined') {
        settle();
        return 0;
      }
      try {
        context = new AudioContext({sampleRate: rate, latencyHint: 'playback'});
      } catch (e) {
        context = new AudioContext({latencyHint: 'playback'});
      }
      if (context.state !== 'running') startOnFirstGesture();
      // The page may put its own controls (a volume) between the music and the speakers.
      var output = Module.exileSoundOutput ? Module.exileSoundOutput(context) : context.destination;
      var worklet = new URL(Module.exileAudioWorklet || 'audio_web_worklet.js', document.baseURI);
      addWorklet(worklet.href, 2).then(function() {
        if (closed) return;
        node = new AudioWorkletNode(context, 'exile-music', {
          numberOfInputs: 0,
          outputChannelCount: [2],
          processorOptions: {ahead: AHEAD, chunk: CHUNK}
        });
        node.port.onmessage = function(event) {
          render(event.data.need);
        };
        node.connect(output);
      }, fail);
      // The page may say when the module is to come (once the title shows, say); else at once.
      if (Module.exileLoadMusic) Module.exileLoadMusic(loadMusic); else loadMusic();
      return context.sampleRate;
    },
    // A song's bytes: its number for the calls below.
    song: function(bytes) {
      songs.push({bytes: bytes, separation: 100, playing: false, number: -1});
      if (music) give(songs[songs.length - 1]);
      return songs.length - 1;
    },
    separation: function(n, percent) {
      songs[n].separation = percent;
      if (music && songs[n].number >= 0) music._music_separation(songs[n].number, percent);
    },
    play: function(n) {
      songs[n].playing = true;
      if (music && songs[n].number >= 0) music._music_play(songs[n].number);
      changed();
    },
    stop: function(n) {
      songs[n].playing = false;
      if (music && songs[n].number >= 0) music._music_stop(songs[n].number);
      changed();
    },
    close: function() {
      closed = true;
      if (context) context.close();
    }
  };
})();
