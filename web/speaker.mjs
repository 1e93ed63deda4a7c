// The PC speaker on Web Audio: one square-wave oscillator behind a gate that
// opens and closes, then the volume. When each change is heard, and when the
// audio may rest, the program's speaker schedule decides (the backend's
// audio.cpp); this side gives it a clock and sets the values at its times.
//
// The speaker's clock is the audio clock plus the time the audio stood still
// while it rested, so it keeps pace with the game's clock; like the game's,
// it stands still while the page is hidden. It also stands still while the
// context wakes: the changes placed meanwhile are set as they were placed,
// once the audio runs, and the program's delays wait for it (they follow
// this clock while a sequence sounds).
//
// Every change is set at its time if the context still renders it exactly
// then, never before the change before it:
// - A sequence starts `lead()` after the audio clock: two render blocks (the
//   one being rendered and the next) and room for the page's thread to be
//   held up between reading the clock and setting the values. Its first
//   change, and every change handed over in the same task after it up to
//   its first silence, is set once that silence comes or the task ends, all
//   in one go, the lead counted from then: the program runs on after the
//   first change until its delays run far enough ahead, and on a busy
//   machine the thread may be held up on the way, so a first change set at
//   once could start a tone whose end comes too late. (Waiting for the end
//   of the task would also wait for what the program draws after a tune.)
//   The output plays it baseLatency + outputLatency later, as it plays
//   everything; the context rests only once that has been heard.
// - Every later change of the sequence is set in the task that hands it
//   over (while the context wakes, once it runs), at exactly its time as
//   long as that is still two blocks ahead of the audio clock; the lead's
//   room is not added. Such a change comes late when the page's thread was
//   held up while the game's delay was due, and the tone before it sounds by
//   then: putting the change off by the room would hold that tone longer
//   than its length (on a busy machine, a change handed over 13 ms before
//   its time was set 3.5 ms after it).
// - A change the context can no longer render at its time (the context was
//   slow to wake, the page was hidden while it was due, the page's thread
//   held up for longer than the game's delays run ahead) is set at the first
//   time it can, and the rest of its sequence follows it by the same lag,
//   so every later tone keeps its length; the lag goes into the silence
//   before the next sequence. The tone before it has then sounded past its
//   end already, which nothing on this side can undo: the program's delays
//   run ahead of this clock (audio.cpp) so that its changes come before
//   their time, on a busy machine too.
//
// Nothing here throws at the page: a browser refusing a value or a wake
// leaves that change unheard, and the game plays on.

const LEVEL = 0.15;  // a square wave at full scale is harsh
const QUANTUM = 128;  // frames the context renders at a time
// Room for the page's thread to be held up (a busy machine) between reading
// the audio clock and setting a sequence's first change. A change within a
// sequence has the program's own room (its delays run ahead of the clock).
export const SLACK_S = 0.01;

export class Speaker {
    constructor(createContext = () => new AudioContext({ latencyHint: 'interactive' }), {
        now = () => performance.now() / 1000,
        setTimer = (f, ms) => setTimeout(f, ms),
        clearTimer = (id) => clearTimeout(id),
        afterTask = (f) => queueMicrotask(f),
    } = {}) {
        this.createContext = createContext;
        this.now = now;
        this.setTimer = setTimer;
        this.clearTimer = clearTimer;
        this.afterTask = afterTask;
        this.ctx = null;
        this.muted = false;
        this.volume = 1;
        this.skew = 0;          // seconds the audio clock stood still while the speaker's ran
        this.stopped = null;    // while the context stands still: the audio and page clocks then
        this.pending = [];      // changes waiting for the context to run again
        this.starting = null;   // a sequence's first changes, set once the task handing them over ends
        this.waking = false;
        this.wokenFrom = 0;     // the speaker's clock, standing still while the context wakes
        this.hidden = false;    // the page is hidden: the speaker's clock stands still
        this.hiddenSince = 0;   // page-clock time it was hidden at
        this.hiddenTotal = 0;   // seconds it has been hidden in all
        this.lag = 0;           // seconds this sequence sounds after its place on the clock
        this.lastT = 0;         // audio-clock time of the last change set
        this.restAt = -1;       // speaker-clock time the audio may rest from, -1 never
        this.restTimer = null;
        this.lastAt = -1;       // speaker-clock time of the last change
    }

    // Needs a user gesture: browsers start audio only from one. Without Web
    // Audio the game plays silently.
    start() {
        if (this.ctx) return;
        try {
            const ctx = this.createContext();
            this.osc = ctx.createOscillator();
            this.osc.type = 'square';  // band-limited by the browser
            this.gate = ctx.createGain();
            this.gate.gain.value = 0;
            this.master = ctx.createGain();
            this.osc.connect(this.gate).connect(this.master).connect(ctx.destination);
            this.osc.start();
            this.ctx = ctx;
        } catch {
            this.ctx = null;
            return;
        }
        this.applyVolume();
        this.settle(() => this.ctx.resume?.());  // allowed now, in the gesture, and so later too
        this.stop();  // nothing to play yet: rest until the first change
    }

    // The page's clock in seconds, standing still while the page is hidden.
    pageClock() {
        return (this.hidden ? this.hiddenSince : this.now()) - this.hiddenTotal;
    }

    // Seconds on the speaker's clock; -1 while there is no audio.
    clock() {
        if (!this.ctx) return -1;
        if (this.waking) return this.wokenFrom;
        if (this.stopped) return this.stopped.audio + this.skew + (this.pageClock() - this.stopped.page);
        return this.ctx.currentTime + this.skew;
    }

    // Seconds from the audio clock's time to the first block the context has
    // surely not begun rendering: a value set there is rendered exactly.
    exactAfter() {
        return (2 * QUANTUM) / (this.ctx?.sampleRate || 48000);
    }

    // Seconds from now on the audio clock to where a sequence starts: the
    // first exact time, and the slack for the page's thread to be held up
    // between reading the clock and setting the change.
    lead() {
        return this.exactAfter() + SLACK_S;
    }

    // A change at speaker-clock time `at`: a pitch in hertz (the program
    // works it out from the timer's divisor), 0 for silence. restAt: when
    // the audio may rest, -1 not while this sounds. first: the change begins
    // a sequence (the silence before it takes up any lag).
    // While the context stands still the change waits for it to run again.
    change(at, hz, restAt, first = false) {
        if (!this.ctx || !Number.isFinite(at) || !Number.isFinite(hz)) return;
        this.lastAt = Math.max(this.lastAt, at);
        this.restAt = Number.isFinite(restAt) ? restAt : -1;
        if (this.stopped) {
            this.pending.push([at, hz, first]);
            if (!this.hidden) this.wake();
            return;
        }
        if (first || this.starting) {
            if (!this.starting) {
                this.starting = [];
                this.afterTask(() => this.setStarting());
            }
            this.starting.push([at, hz, first]);
            if (hz === 0) this.setStarting();  // every tone of it ends in time
            return;
        }
        this.place(at, hz, first);
        this.armRest();
    }

    // The task that began a sequence has ended: its changes are set together.
    setStarting() {
        const changes = this.starting;
        this.starting = null;
        if (!changes) return;  // set already, at its first silence
        if (this.stopped) {  // hidden meanwhile
            this.pending.push(...changes);
            return;
        }
        for (const [at, hz, first] of changes) this.place(at, hz, first);
        this.armRest();
    }

    // Sets a change on the audio clock at its time in its sequence, no
    // earlier than the change before it nor than the context still renders
    // it exactly: a sequence's first change with the lead's slack, the
    // others without (see the header).
    place(at, hz, first) {
        const exact = at - this.skew;
        if (first) this.lag = 0;
        const earliest = this.ctx.currentTime + (first ? this.lead() : this.exactAfter());
        const t = Math.max(exact + this.lag, this.lastT, earliest);
        this.lag = t - exact;
        this.lastT = t;
        let level = hz !== 0 ? LEVEL : 0;
        try {
            if (hz !== 0) this.osc.frequency.setValueAtTime(hz, t);
        } catch {
            level = 0;  // a pitch refused: silence rather than the last pitch held
        }
        try {
            this.gate.gain.setValueAtTime(level, t);
        } catch {
            // refused too: this change goes unheard
        }
    }

    // Seconds from rendering to hearing: the context's and the output's buffering.
    buffering() {
        return (this.ctx.baseLatency || 0) + (this.ctx.outputLatency || 0);
    }

    // The rest timer, on the audio clock: the schedule's rest time, as late
    // as the sequence sounds, once the output has played it.
    armRest() {
        if (this.restTimer !== null) this.clearTimer(this.restTimer);
        this.restTimer = null;
        if (this.restAt < 0 || this.stopped) return;
        const due = this.restAt - this.skew + this.lag + this.buffering();
        const ms = Math.max(0, (due - this.ctx.currentTime) * 1000);
        this.restTimer = this.setTimer(() => {
            this.restTimer = null;
            if (!this.waking && !this.stopped) this.stop();
        }, ms);
    }

    stop() {
        this.stopped = { audio: this.ctx.currentTime, page: this.pageClock() };
        this.settle(() => this.ctx.suspend?.());
    }

    // A call of the browser's that may throw or reject: its failure stays
    // here. Resolves to whether it succeeded.
    settle(call) {
        try {
            return Promise.resolve(call()).then(() => true, () => false);
        } catch {
            return Promise.resolve(false);
        }
    }

    // Resumes a stopped context; what was placed meanwhile is set once the
    // audio clock runs again, the speaker's clock going on from where it
    // stood when the wake began.
    wake() {
        if (this.waking) return;
        this.wokenFrom = this.clock();
        this.waking = true;
        this.settle(() => this.ctx.resume?.()).then((ok) => {
            this.waking = false;
            if (ok) {
                this.woken();
            } else {  // resting on, from where the clock stood; tried again with the next change
                this.stopped = { audio: this.wokenFrom - this.skew, page: this.pageClock() };
            }
        });
    }

    woken() {
        this.skew = this.wokenFrom - this.ctx.currentTime;
        this.stopped = null;
        if (this.hidden) {  // hidden while it woke
            this.stop();
            return;
        }
        for (const [at, hz, first] of this.pending.splice(0)) this.place(at, hz, first);
        this.armRest();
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
        this.restAt = this.lastAt + (2 * QUANTUM) / (this.ctx.sampleRate || 48000);
        this.armRest();
    }

    // The page hidden: the audio and the speaker's clock stop with the game's.
    suspend() {
        if (!this.ctx || this.hidden) return;
        if (!this.stopped) this.stop();
        this.hiddenSince = this.now();
        this.hidden = true;
    }

    // The page shown again, or a new game: the audio runs if it has anything
    // to play (a change waiting or still due, a tone sounding); in silence
    // it goes on resting.
    resume() {
        if (!this.ctx) return;
        if (this.hidden) {
            this.hiddenTotal += this.now() - this.hiddenSince;
            this.hidden = false;
        }
        const sounding = this.restAt < 0 && this.lastAt >= 0;
        if (this.stopped && (this.pending.length > 0 || this.lastAt > this.clock() || sounding)) this.wake();
    }
}
