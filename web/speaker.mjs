// The PC speaker on Web Audio: one square-wave oscillator behind a gate that
// opens and closes, then the volume. When each change is heard, and when the
// audio may rest, the program's speaker schedule decides (the backend's
// audio.cpp); this side gives it a clock and sets the values at its times.
//
// Resting suspends the audio context, so nothing runs through the silence.
// The speaker's clock is the audio clock plus the time it stood still while
// resting, so it keeps pace with the wall clock: a tone placed on it while
// the context wakes still starts when it was placed to, once the context runs.

const LEVEL = 0.15;  // a square wave at full scale is harsh
const PLAY_OUT_S = 0.1;  // after the last change, for the output's own buffering

export class Speaker {
    constructor(createContext = () => new AudioContext(), {
        now = () => performance.now() / 1000,
        setTimer = (f, ms) => setTimeout(f, ms),
        clearTimer = (id) => clearTimeout(id),
    } = {}) {
        this.createContext = createContext;
        this.now = now;
        this.setTimer = setTimer;
        this.clearTimer = clearTimer;
        this.ctx = null;
        this.muted = false;
        this.volume = 1;
        this.skew = 0;          // seconds the audio clock stood still while resting
        this.stopped = null;    // while suspended: the audio and wall clocks then
        this.pending = [];      // changes waiting for the context to run again
        this.waking = false;
        this.hidden = false;    // suspended because the page is hidden
        this.restAt = -1;       // speaker-clock time the audio may rest from, -1 never
        this.restTimer = null;
        this.lastAt = -1;       // speaker-clock time of the last change
    }

    // Needs a user gesture: browsers start audio only from one. Without Web
    // Audio the game plays silently.
    start() {
        if (this.ctx) return;
        try {
            this.ctx = this.createContext();
        } catch {
            return;
        }
        const ctx = this.ctx;
        this.osc = ctx.createOscillator();
        this.osc.type = 'square';  // band-limited by the browser
        this.gate = ctx.createGain();
        this.gate.gain.value = 0;
        this.master = ctx.createGain();
        this.applyVolume();
        this.osc.connect(this.gate).connect(this.master).connect(ctx.destination);
        this.osc.start();
        ctx.resume?.();  // allowed now, in the gesture, and so later too
        this.stop();     // nothing to play yet: rest until the first change
    }

    // Seconds on the speaker's clock; -1 while there is no audio.
    clock() {
        if (!this.ctx) return -1;
        if (this.stopped) return this.stopped.audio + this.skew + (this.now() - this.stopped.wall);
        return this.ctx.currentTime + this.skew;
    }

    // A change at speaker-clock time `at`: a pitch in hertz (the program
    // works it out from the timer's divisor), 0 for silence. restAt: when
    // the audio may rest, -1 not while this sounds.
    // While the context stands still the change waits for it to run again.
    change(at, hz, restAt) {
        if (!this.ctx) return;
        this.lastAt = Math.max(this.lastAt, at);
        this.armRest(restAt);
        if (!this.stopped) {
            this.apply(at, hz);
            return;
        }
        this.pending.push([at, hz]);
        if (!this.hidden) this.wake();
    }

    apply(at, hz) {
        const t = at - this.skew;
        if (hz !== 0) this.osc.frequency.setValueAtTime(hz, t);
        this.gate.gain.setValueAtTime(hz !== 0 ? LEVEL : 0, t);
    }

    armRest(restAt) {
        this.restAt = restAt;
        if (this.restTimer !== null) this.clearTimer(this.restTimer);
        this.restTimer = null;
        if (restAt < 0 || this.stopped) return;
        const ms = Math.max(0, (restAt - this.clock()) * 1000);
        this.restTimer = this.setTimer(() => {
            this.restTimer = null;
            if (!this.waking && !this.stopped) this.stop();
        }, ms);
    }

    stop() {
        this.stopped = { audio: this.ctx.currentTime, wall: this.now() };
        this.ctx.suspend?.();
    }

    // Resumes a stopped context; what was placed meanwhile is set once the
    // audio clock runs again, shifted by the time it stood still.
    wake() {
        if (this.waking) return;
        this.waking = true;
        Promise.resolve(this.ctx.resume?.()).then(() => {
            const { audio, wall } = this.stopped;
            this.skew += (this.now() - wall) - (this.ctx.currentTime - audio);
            this.stopped = null;
            this.waking = false;
            for (const [at, hz] of this.pending.splice(0)) this.apply(at, hz);
            if (this.restAt >= 0) this.armRest(this.restAt);
        });
    }

    setMuted(muted) {
        this.muted = Boolean(muted);
        this.applyVolume();
    }

    // A linear gain on top of the tone's own level, 0 to 1.
    setVolume(volume) {
        const v = Number(volume);
        this.volume = Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 1;
        this.applyVolume();
    }

    applyVolume() {
        if (this.master) this.master.gain.value = this.muted ? 0 : this.volume;
    }

    // The game has ended: what is scheduled plays to its end, then the audio
    // rests for good.
    finish() {
        if (!this.ctx) return;
        this.hidden = true;  // nothing wakes it again
        this.armRest(this.lastAt + PLAY_OUT_S);
    }

    // The page hidden: the audio stops with the game's clock.
    suspend() {
        if (!this.ctx) return;
        this.hidden = true;
        if (!this.stopped) this.stop();
    }

    // The page shown again: the audio runs if it has anything to play; a
    // silence that has lasted lets it go on resting.
    resume() {
        if (!this.ctx) return;
        this.hidden = false;
        const silent = this.restAt >= 0 && this.clock() >= this.restAt;
        if (this.stopped && (!silent || this.pending.length > 0)) this.wake();
    }
}
