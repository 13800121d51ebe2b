// The music's controls, and when the music's module comes.
//
// A mute button, remembered from one visit to the next; a hint while the browser holds the
// music back until the player does something; and the music paused while the page is out of
// sight, going on where it was when it is shown again. The music's module (libopenmpt, about
// 200 kB) is asked for once the title is on the screen, or at the player's first touch or key
// if that comes first: nothing can sound before either, and it must not compete with the
// files the title waits for.
'use strict';

class SoundControls {
  constructor(muteButton, hint) {
    this.muteButton = muteButton;
    this.hint = hint;
    this.muted = false;
    this.music = null;         // {context, volume}, once the game has opened its sound
    this.soundStarted = false;
    this.pausedOutOfSight = false;
    this.loadMusic = null;     // asks for the music's module, once the game has opened its sound
    this.musicWanted = false;  // the title is shown, or the player has touched the page
    try {
      this.muted = localStorage.getItem(SoundControls.MUTED_KEY) === 'yes';
    } catch (e) {
      // no storage for the page: the button still works for this visit
    }
    muteButton.addEventListener('click', () => {
      this.muted = !this.muted;
      try {
        localStorage.setItem(SoundControls.MUTED_KEY, this.muted ? 'yes' : 'no');
      } catch (e) {
        // remembered for this visit only
      }
      this.show();
    });
    document.addEventListener('visibilitychange', () => this.visibility());
    for (const name of ['pointerdown', 'keydown', 'touchstart']) {
      window.addEventListener(name, () => this.wantMusic(), {capture: true, once: true, passive: true});
    }
    this.show();
  }

  static MUTED_KEY = 'exile-muted';

  show() {
    this.muteButton.setAttribute('aria-pressed', String(this.muted));
    if (this.music) this.music.volume.gain.value = this.muted ? 0 : 1;
    this.hint.hidden = !this.music || this.soundStarted || this.muted;
  }

  // The game's sound plays into this: a volume in front of the speakers.
  output(context) {
    const volume = new GainNode(context);
    volume.connect(context.destination);
    this.music = {context, volume};
    const changed = () => {
      if (context.state === 'running') this.soundStarted = true;
      this.show();
    };
    context.addEventListener('statechange', changed);
    changed();
    return volume;
  }

  // The game's sound asks when to load the music's module.
  whenToLoad(load) {
    this.loadMusic = load;
    if (this.musicWanted) this.wantMusic();
  }

  // The title is on the screen, or the player has touched the page: the module may come.
  wantMusic() {
    this.musicWanted = true;
    if (!this.loadMusic) return;
    const load = this.loadMusic;
    this.loadMusic = () => {};
    load();
  }

  visibility() {
    const music = this.music;
    if (!music || music.context.state === 'closed') return;
    if (document.hidden) {
      if (music.context.state === 'running') {
        this.pausedOutOfSight = true;
        music.context.suspend();
      }
    } else if (this.pausedOutOfSight) {
      this.pausedOutOfSight = false;
      music.context.resume();
    }
  }
}
