// The page's speaker on a recorded audio context, without a browser: values
// set at the times the program's schedule gives, the context resting in
// silence and waking with every time kept, mute and volume, a hidden page.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { Speaker } from '../../web/speaker.mjs';

// The pitch the program hands over for a timer divisor (0: silence).
const TIMER_HZ = 1193181;
const pitch = (divisor) => (divisor === 0 ? 0 : TIMER_HZ / divisor);

// An audio context whose clock the test moves, recording every value set.
function recordingContext() {
    const ctx = { currentTime: 10, state: 'running', log: [], suspended: 0, resumed: 0 };
    const param = (name) => ({
        value: 0,
        setValueAtTime(v, at) { ctx.log.push([name, v, at]); },
    });
    const node = (extra) => ({ connect: (next) => next, ...extra });
    ctx.createOscillator = () => node({ frequency: param('hz'), start() {} });
    let gains = 0;
    ctx.createGain = () => {
        const gain = node({ gain: param(gains++ === 0 ? 'gate' : 'master') });
        if (gains === 2) ctx.master = gain.gain;
        return gain;
    };
    ctx.destination = {};
    ctx.suspend = () => { ctx.suspended++; ctx.state = 'suspended'; return Promise.resolve(); };
    ctx.resume = () => { ctx.resumed++; ctx.state = 'running'; return Promise.resolve(); };
    return ctx;
}

// A page clock and timers the test moves by hand.
function pageTime() {
    const time = { wall: 100, timers: new Map(), next: 1 };
    time.options = {
        now: () => time.wall,
        setTimer: (f, ms) => { time.timers.set(time.next, { f, ms }); return time.next++; },
        clearTimer: (id) => time.timers.delete(id),
    };
    time.fire = () => {
        const due = [...time.timers.values()];
        time.timers.clear();
        for (const { f } of due) f();
    };
    return time;
}

const settle = () => new Promise((resolve) => setImmediate(resolve));
const near = (a, b) => Math.abs(a - b) < 1e-9;

function started() {
    const ctx = recordingContext();
    const time = pageTime();
    const speaker = new Speaker(() => ctx, time.options);
    speaker.start();
    return { ctx, time, speaker };
}

// Starts the speaker and lets the context wake for a first tone, as the
// game's first chime does.
async function running() {
    const s = started();
    s.speaker.change(s.speaker.clock() + 0.05, pitch(1193), -1);
    await settle();
    s.ctx.log.length = 0;
    return s;
}

describe('speaker', () => {
    test('each change sets pitch and gate at the time it is given', async () => {
        const { ctx, speaker } = await running();
        const t0 = speaker.clock() + 0.05;
        const chime = [[0, 1193], [0.08, 596], [0.16, 298], [0.24, 0]];
        for (const [dt, divisor] of chime) speaker.change(t0 + dt, pitch(divisor), -1);
        const expected = [['hz', TIMER_HZ / 1193, 0], ['gate', 0.15, 0], ['hz', TIMER_HZ / 596, 0.08],
            ['gate', 0.15, 0.08], ['hz', TIMER_HZ / 298, 0.16], ['gate', 0.15, 0.16], ['gate', 0, 0.24]];
        assert.equal(ctx.log.length, expected.length);
        const audioT0 = ctx.log[0][2];
        expected.forEach(([name, value, dt], i) => {
            assert.equal(ctx.log[i][0], name);
            assert.ok(near(ctx.log[i][1], value), `${name} ${ctx.log[i][1]}`);
            assert.ok(near(ctx.log[i][2], audioT0 + dt), `${name} at ${ctx.log[i][2] - audioT0}`);
        });
    });

    test('the context rests from the given time, and its clock keeps pace while it rests', async () => {
        const { ctx, time, speaker } = await running();
        const restAt = speaker.clock() + 1.29;
        speaker.change(speaker.clock() + 0.29, 0, restAt);
        assert.deepEqual([...time.timers.values()].map(({ ms }) => Math.round(ms)), [1290]);
        ctx.currentTime += 1.29;
        time.wall += 1.29;
        time.fire();
        assert.equal(ctx.state, 'suspended');
        const rested = speaker.clock();
        time.wall += 5;  // the audio clock stands still, the speaker's does not
        assert.ok(near(speaker.clock(), rested + 5));
    });

    test('while the context wakes the speaker\'s clock stands still: tones placed then start as placed once it runs', async () => {
        const { ctx, time, speaker } = await running();
        speaker.change(speaker.clock() + 0.1, 0, speaker.clock() + 1.1);
        ctx.currentTime += 1.1;
        time.wall += 1.1;
        time.fire();
        ctx.log.length = 0;
        time.wall += 7;
        const placed = speaker.clock();
        speaker.change(placed + 0.05, pitch(596), -1);  // the next chime, 50 ms ahead
        assert.equal(ctx.resumed, 3, 'unlocked at the start, woken for the first tone and now');
        time.wall += 0.012;  // the context takes 12 ms to wake ...
        assert.equal(speaker.clock(), placed, '... and the speaker\'s clock waits for it');
        speaker.change(placed + 0.13, pitch(298), -1);
        assert.deepEqual(ctx.log, [], 'nothing set before the audio clock runs again');
        await settle();
        const [hz, gate, hz2] = ctx.log;
        assert.deepEqual([hz[0], gate[0], gate[1], hz2[0]], ['hz', 'gate', 0.15, 'hz']);
        assert.ok(near(hz[2], ctx.currentTime + 0.05), 'the tone starts 50 ms after the audio runs');
        assert.ok(near(hz2[2] - hz[2], 0.08));
        assert.ok(near(speaker.clock(), placed), 'the speaker clock runs on from where it stood');
    });

    test('the context rests from the start until the first change, and a new tone keeps it awake', async () => {
        const { ctx, time, speaker } = started();
        assert.equal(ctx.state, 'suspended');
        speaker.change(speaker.clock() + 0.05, pitch(1193), -1);
        await settle();
        assert.equal(ctx.state, 'running');
        speaker.change(speaker.clock() + 0.13, 0, speaker.clock() + 1.13);
        speaker.change(speaker.clock() + 0.5, pitch(596), -1);  // a tone within the second: no rest
        assert.equal(time.timers.size, 0);
    });

    test('before the start gesture and without Web Audio the game plays silently', () => {
        const silent = new Speaker(() => { throw new Error('no audio'); });
        assert.equal(silent.clock(), -1);
        silent.change(0, pitch(1193), -1);
        silent.start();
        assert.equal(silent.clock(), -1);
        silent.change(0.08, 0, 1.08);
        silent.setMuted(true);
        silent.setVolume(0.5);
        silent.suspend();
        silent.resume();
        const ctx = recordingContext();
        const later = new Speaker(() => ctx);
        assert.equal(later.clock(), -1);
        later.change(0, pitch(1193), -1);
        assert.equal(ctx.log.length, 0);
    });

    test('mute and volume set the output level, not the schedule; both kept from before the start', async () => {
        const ctx = recordingContext();
        const speaker = new Speaker(() => ctx, pageTime().options);
        speaker.setVolume(0.4);
        speaker.setMuted(true);
        speaker.start();
        assert.equal(ctx.master.value, 0);
        speaker.change(speaker.clock() + 0.05, pitch(1193), -1);
        await settle();
        assert.ok(ctx.log.some(([name, v]) => name === 'gate' && v === 0.15));
        speaker.setMuted(false);
        assert.equal(ctx.master.value, 0.4);
        for (const [given, level] of [[1.5, 1], [-1, 0], ['0.25', 0.25], [Number.NaN, 1], [0, 0]]) {
            speaker.setVolume(given);
            assert.equal(ctx.master.value, level, `volume ${given}`);
        }
        assert.equal(ctx.log.filter(([name]) => name === 'master').length, 0, 'the schedule is untouched');
    });

    test('a hidden page suspends the context; shown again it wakes only for sound to come', async () => {
        const { ctx, time, speaker } = await running();
        speaker.suspend();
        assert.equal(ctx.state, 'suspended');
        speaker.change(speaker.clock() + 0.05, pitch(596), -1);  // placed while hidden: it waits
        assert.equal(ctx.state, 'suspended');
        speaker.resume();
        await settle();
        assert.equal(ctx.state, 'running');
        assert.ok(ctx.log.some(([name, v]) => name === 'hz' && v === TIMER_HZ / 596));
        speaker.change(speaker.clock() + 0.05, 0, speaker.clock() + 1.05);
        time.wall += 2;
        ctx.currentTime += 2;
        speaker.suspend();
        speaker.resume();  // a second of silence has passed: go on resting
        await settle();
        assert.equal(ctx.state, 'suspended');
    });

    test('at the end what is scheduled plays out through the output\'s buffering before the context rests for good', async () => {
        const { ctx, time, speaker } = await running();
        Object.assign(ctx, { baseLatency: 0.01, outputLatency: 0.03 });
        const end = speaker.clock() + 0.9;  // a fanfare's silence, still ahead
        speaker.change(end, 0, end + 1);
        speaker.finish();
        assert.equal(ctx.state, 'running');
        // Rendered two blocks of 128 frames after it is due, heard 40 ms later.
        assert.deepEqual([...time.timers.values()].map(({ ms }) => Math.round(ms * 10) / 10), [945.3]);
        ctx.currentTime += 0.95;
        time.wall += 0.95;
        time.fire();
        assert.equal(ctx.state, 'suspended');
        speaker.resume();
        await settle();
        assert.equal(ctx.state, 'suspended', 'nothing wakes it after the end');
    });
});

// A page and its audio context on one virtual clock: the context renders in
// blocks of 128 frames while it runs, takes resumeMs to wake, and refuses a
// time Web Audio refuses; the page's timers fire at their virtual times.
function virtualPage({ resumeMs = 0 } = {}) {
    const sim = { ms: 0, timers: [], next: 1, log: [], page: 0 };
    const ctx = { state: 'suspended', sampleRate: 48000, destination: {}, audio: 0, since: 0 };
    Object.defineProperty(ctx, 'currentTime', {
        get() {
            const run = ctx.state === 'running' ? (sim.ms - ctx.since) / 1000 : 0;
            return Math.floor((ctx.audio + run) * 48000 / 128) * 128 / 48000;
        },
    });
    const param = (name) => ({
        value: 0,
        setValueAtTime(v, at) {
            if (!Number.isFinite(at) || at < 0) throw new RangeError(`${name}: time ${at} is not a finite non-negative number`);
            sim.log.push({ name, v, at, now: ctx.currentTime, state: ctx.state });
        },
    });
    const node = (extra) => ({ connect: (next) => next, ...extra });
    ctx.createOscillator = () => node({ frequency: param('hz'), start() {} });
    ctx.createGain = () => node({ gain: param('gain') });
    let wanted = 'suspended';
    const become = (state) => {
        if (ctx.state === state) return;
        if (state === 'running') ctx.since = sim.ms;
        else ctx.audio += (sim.ms - ctx.since) / 1000;
        ctx.state = state;
    };
    ctx.suspend = () => { wanted = 'suspended'; become('suspended'); return Promise.resolve(); };
    ctx.resume = () => new Promise((resolve) => {
        wanted = 'running';
        sim.after(resumeMs, () => { if (wanted === 'running') become('running'); resolve(); });
    });
    sim.ctx = ctx;
    sim.after = (ms, f) => { sim.timers.push({ due: sim.ms + ms, f, id: sim.next }); return sim.next++; };
    sim.options = {
        now: () => sim.ms / 1000,
        setTimer: (f, ms) => sim.after(ms, f),
        clearTimer: (id) => { sim.timers = sim.timers.filter((t) => t.id !== id); },
    };
    // Runs the timers due in the next ms milliseconds, in order.
    sim.advance = async (ms) => {
        const end = sim.ms + ms;
        for (;;) {
            await settle();
            sim.timers.sort((a, b) => a.due - b.due || a.id - b.id);
            if (!sim.timers.length || sim.timers[0].due > end) break;
            const timer = sim.timers.shift();
            sim.ms = Math.max(sim.ms, timer.due);
            timer.f();
        }
        sim.ms = end;
        await settle();
    };
    return sim;
}

// The program's side of the chime, as its schedule hands it over: the first
// change 50 ms after the speaker's clock, each next one 80 ms later on the
// page's clock, placed 80 ms after the one before; the last a silence the
// audio may rest a second after.
const CHIME = [[0, 1193], [80, 596], [160, 298], [240, 0]];
async function playChime(sim, speaker, { first = true, at0 = speaker.clock() + 0.05 } = {}) {
    let previous = 0;
    for (const [ms, divisor] of CHIME) {
        await sim.advance(ms - previous);
        previous = ms;
        const at = at0 + ms / 1000;
        speaker.change(at, pitch(divisor), divisor === 0 ? at + 1 : -1, first && ms === 0);
    }
    return at0 + 0.24;
}

// The values the page set, as [name, value, ms after the first], and each
// set at a time its context still rendered exactly.
function placed(sim) {
    const t0 = sim.log[0].at;
    for (const { name, at, now, state } of sim.log) {
        assert.equal(state, 'running', `${name} set while the context was ${state}`);
        assert.ok(at >= now + 256 / 48000 - 1e-9, `${name} set at ${at}, the context at ${now}`);
    }
    return sim.log.map(({ name, v, at }) => [name, Math.round(v * 1000) / 1000, Math.round((at - t0) * 1e6) / 1e3]);
}

const hz = (divisor) => Math.round(pitch(divisor) * 1000) / 1000;
const chimeValues = (from = 0) => [
    ['hz', hz(1193), from], ['gain', 0.15, from], ['hz', hz(596), from + 80], ['gain', 0.15, from + 80],
    ['hz', hz(298), from + 160], ['gain', 0.15, from + 160], ['gain', 0, from + 240]];

describe('speaker waking late', () => {
    const delays = [0, 20, 50, 150, 300, 500];
    for (const resumeMs of delays) {
        test(`a context that takes ${resumeMs} ms to wake plays the chime whole, then rests`, async () => {
            const sim = virtualPage({ resumeMs });
            const speaker = new Speaker(() => sim.ctx, sim.options);
            speaker.start();
            await sim.advance(3000);  // resting since the start
            await playChime(sim, speaker);
            await sim.advance(600);
            assert.deepEqual(placed(sim), chimeValues());
            const start = sim.log[0];
            assert.ok(start.at - start.now <= 0.05, `the first tone set ${start.at - start.now} s ahead`);
            await sim.advance(1500);
            assert.equal(sim.ctx.state, 'suspended', 'it rests after a second of silence');

            // It wakes again for the next chime, and a key typed during the
            // wake brings a second one straight after it.
            sim.log.length = 0;
            const end = await playChime(sim, speaker);
            await playChime(sim, speaker, { first: false, at0: end });
            await sim.advance(600);
            assert.deepEqual(placed(sim), [...chimeValues(), ...chimeValues(240)]);
            await sim.advance(1500);
            assert.equal(sim.ctx.state, 'suspended');
        });
    }

    test('a wake refused, a suspend that throws and a value refused stay inside the speaker', async () => {
        const sim = virtualPage({ resumeMs: 30 });
        const { resume } = sim.ctx;
        let refusals = 1;
        sim.ctx.resume = () => (refusals-- > 0 ? Promise.reject(new Error('not allowed')) : resume());
        sim.ctx.suspend = () => { throw new Error('closed'); };
        const speaker = new Speaker(() => sim.ctx, sim.options);
        speaker.start();  // its resume refused, its suspend thrown
        await sim.advance(500);
        await playChime(sim, speaker);  // the wake is tried again, and the chime plays whole
        await sim.advance(600);
        assert.deepEqual(placed(sim), chimeValues());
        const gate = sim.log[1];
        sim.log.length = 0;
        const osc = speaker.osc.frequency;
        osc.setValueAtTime = () => { throw new RangeError('refused'); };
        assert.doesNotThrow(() => speaker.change(speaker.clock() + 0.05, pitch(596), -1));
        assert.deepEqual(sim.log.map(({ name, v }) => [name, v]), [['gain', 0]], 'silence, not the last pitch held');
        assert.equal(gate.v, 0.15);
        await sim.advance(2000);  // the rest timer's suspend throws too
    });

    test('a tone due while the page is hidden sounds once it is shown, the rest of its sequence after it', async () => {
        for (const resumeMs of [0, 200]) {
            const sim = virtualPage({ resumeMs });
            const speaker = new Speaker(() => sim.ctx, sim.options);
            speaker.start();
            await sim.advance(2000);
            speaker.suspend();  // hidden at the key wait; a key comes meanwhile
            await sim.advance(300);
            const at0 = speaker.clock() + 0.05;
            speaker.change(at0, pitch(1193), -1, true);
            await sim.advance(1000);
            assert.equal(sim.ctx.state, 'suspended');
            assert.deepEqual(sim.log, [], 'nothing is set while hidden');
            speaker.resume();  // shown: the game's clock runs on from where it stood
            for (const [ms, divisor] of CHIME.slice(1)) {
                await sim.advance(80);
                speaker.change(at0 + ms / 1000, pitch(divisor), divisor === 0 ? at0 + ms / 1000 + 1 : -1);
            }
            await sim.advance(600);
            assert.deepEqual(placed(sim), chimeValues(), `waking in ${resumeMs} ms`);
        }
    });
});

// The page's thread held up while the game's delay is due: the change that
// ends a tone comes `before` ms ahead of its time, the chime's next change
// on time after it.
async function chimeHeldUp(sim, speaker, before) {
    const at0 = speaker.clock() + 0.05;
    speaker.change(at0, pitch(1193), -1, true);
    const late = at0 + 0.08;
    await sim.advance((late - before / 1000 - speaker.clock()) * 1000);
    speaker.change(late, pitch(596), -1);
    for (const [ms, divisor] of CHIME.slice(2)) {
        speaker.change(at0 + ms / 1000, pitch(divisor), divisor === 0 ? at0 + ms / 1000 + 1 : -1);
    }
    await sim.advance(600);
}

describe('speaker on a busy page', () => {
    // Ahead of its time by more than the two blocks the context may be
    // rendering, yet by less than the lead a sequence starts with.
    for (const before of [6, 9, 12]) {
        test(`a change within a sequence handed over ${before} ms before its time is set at it: the tone sounding keeps its length`, async () => {
            const sim = virtualPage();
            const speaker = new Speaker(() => sim.ctx, sim.options);
            speaker.start();
            await sim.advance(2000);
            await chimeHeldUp(sim, speaker, before);
            assert.deepEqual(placed(sim), chimeValues());
        });
    }

    // Too late to be rendered at its time: it goes at the first time the
    // context still renders exactly, the rest of the chime keeping its lengths.
    for (const before of [2, -30]) {
        test(`a change handed over ${before < 0 ? `${-before} ms after` : `${before} ms before`} its time goes at the first exact time, the rest of its sequence after it`, async () => {
            const sim = virtualPage();
            const speaker = new Speaker(() => sim.ctx, sim.options);
            speaker.start();
            await sim.advance(2000);
            await chimeHeldUp(sim, speaker, before);
            const values = placed(sim);
            const from = values[2][2];  // the late change
            assert.ok(from > 80 && from <= 80 + Math.max(0, -before) + 256 / 48 + 128 / 48, `set at ${from} ms`);
            const after = values.slice(2).map(([name, v, at]) => [name, v, Math.round((at - from) * 1000) / 1000]);
            assert.deepEqual(after, chimeValues(-80).slice(2));
        });
    }

    test('the page\'s thread held up in the task that starts a sequence: its tones keep their lengths', async () => {
        for (const heldMs of [0, 10, 40, 120]) {
            const sim = virtualPage();
            const speaker = new Speaker(() => sim.ctx, sim.options);
            speaker.start();
            await sim.advance(2000);
            await playChime(sim, speaker);  // woken: the context runs
            await sim.advance(300);
            sim.log.length = 0;
            // The program hands over the first change, is held up, then runs on
            // to the changes its delays let it place ahead, all in one task.
            const at0 = speaker.clock() + speaker.lead();
            speaker.change(at0, pitch(1193), -1, true);
            sim.ms += heldMs;
            for (const [ms, divisor] of CHIME.slice(1)) {
                speaker.change(at0 + ms / 1000, pitch(divisor), divisor === 0 ? at0 + ms / 1000 + 1 : -1);
            }
            await sim.advance(600);
            assert.deepEqual(placed(sim), chimeValues(), `held up ${heldMs} ms`);
        }
    });
});
