// The PC speaker on Web Audio: one square-wave oscillator, always running,
// behind a gate that opens and closes. Each change is stamped with the game's
// logical clock and scheduled at the matching audio-clock time, so every tone
// lasts exactly its length whatever the page's timers do.

export const TIMER_HZ = 1193181;

const LEVEL = 0.15;        // a square wave at full scale is harsh
const LEAD_S = 0.05;       // how far ahead of the audio clock changes are placed
const EARLIEST_S = 0.002;  // a change closer than this to now would be late
const LATEST_S = 0.25;     // a change further ahead means the clocks parted
const FRESH_START_MS = 250; // a tone after this much silence may take a new anchor

export class Speaker {
    constructor(createContext = () => new AudioContext()) {
        this.createContext = createContext;
        this.ctx = null;
        this.offset = null;     // audio time minus logical time, in seconds
        this.muted = false;
        this.divisor = 0;
        this.changedMs = -Infinity;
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
        this.master.gain.value = this.muted ? 0 : 1;
        this.osc.connect(this.gate).connect(this.master).connect(ctx.destination);
        this.osc.start();
        ctx.resume?.();
    }

    // divisor: of the 1,193,181 Hz timer; 0 is silence.
    set(logicalMs, divisor) {
        const silentFor = this.divisor === 0 ? logicalMs - this.changedMs : 0;
        this.divisor = divisor;
        this.changedMs = logicalMs;
        if (!this.ctx) return;
        const at = this.audioTime(logicalMs, silentFor >= FRESH_START_MS);
        if (divisor !== 0) this.osc.frequency.setValueAtTime(TIMER_HZ / divisor, at);
        this.gate.gain.setValueAtTime(divisor !== 0 ? LEVEL : 0, at);
    }

    // The audio-clock time of a logical time; a new anchor when the old one
    // no longer fits (the first change, a late page, a paused tab).
    audioTime(logicalMs, mayReanchor) {
        const now = this.ctx.currentTime;
        let at = this.offset === null ? NaN : this.offset + logicalMs / 1000;
        if (mayReanchor || !(at >= now + EARLIEST_S && at <= now + LATEST_S)) {
            at = now + LEAD_S;
            this.offset = at - logicalMs / 1000;
            this.osc.frequency.cancelScheduledValues(at);
            this.gate.gain.cancelScheduledValues(at);
        }
        return at;
    }

    setMuted(muted) {
        this.muted = muted;
        if (this.ctx) this.master.gain.setValueAtTime(muted ? 0 : 1, this.ctx.currentTime);
    }

    suspend() {
        this.ctx?.suspend?.();
    }

    resume() {
        this.ctx?.resume?.();
    }
}
