// What the page's speaker hands Web Audio, logged in the page, and the
// game's own speaker timeline from its golden fixture, to compare stretch by
// stretch: every tone and every rest inside a sequence exactly its length,
// in samples of the context's clock.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const TIMER_HZ = 1193181;
const RATE = 48000;
const goldenDir = join(dirname(fileURLToPath(import.meta.url)), '..', 'game', 'golden');

// An init script: logs every value set on an audio parameter, with the audio
// clock and the context's state at that moment; with resumeMs, each resume
// of the context takes that long (as on phones), calls kept in their order;
// document.hidden follows window.setPageHidden. window.speakerResting()
// tells whether the context stands still with no wake under way.
export function speakerProbe({ resumeMs = 0 } = {}) {
    window.speakerLog = [];
    const Real = window.AudioContext;
    const { resume, suspend } = Real.prototype;
    window.AudioContext = class extends Real {
        constructor(...args) {
            super(...args);
            window.speakerContext = this;
            this.calls = Promise.resolve();
        }

        resume() {
            this.waking = (this.waking ?? 0) + 1;
            this.calls = this.calls.then(() => new Promise((r) => setTimeout(r, resumeMs)))
                .then(() => resume.call(this)).finally(() => { this.waking--; });
            return this.calls;
        }

        suspend() {
            this.calls = this.calls.then(() => suspend.call(this));
            return this.calls;
        }
    };
    const schedule = AudioParam.prototype.setValueAtTime;
    AudioParam.prototype.setValueAtTime = function (value, time) {
        const ctx = window.speakerContext;
        window.speakerLog.push({
            name: this.defaultValue === 440 ? 'hz' : 'gain', value, time, now: ctx.currentTime, state: ctx.state,
            wall: performance.now(),
        });
        return schedule.call(this, value, time);
    };
    window.speakerResting = () => {
        const ctx = window.speakerContext;
        return !ctx || (ctx.state !== 'running' && !ctx.waking);
    };
    let hidden = false;
    Object.defineProperty(Document.prototype, 'hidden', { configurable: true, get: () => hidden });
    Object.defineProperty(Document.prototype, 'visibilityState', {
        configurable: true, get: () => (hidden ? 'hidden' : 'visible'),
    });
    window.setPageHidden = (h) => {
        hidden = h;
        document.dispatchEvent(new Event('visibilitychange'));
    };
}

// The stretches the page set, from its log: each gate change a tone of the
// oscillator's pitch then (as the timer's divisor) or silence (0), with its
// start in samples; a change to what already sounds is no stretch.
export function pageTimeline(log) {
    const out = [];
    let divisor = 0;
    for (const { name, value, time } of log) {
        if (name === 'hz') {
            divisor = Math.round(TIMER_HZ / value);
            continue;
        }
        const now = value > 0 ? divisor : 0;
        const at = Math.round(time * RATE);
        if (out.length && out.at(-1).divisor === now) continue;
        out.push({ at, divisor: now });
    }
    return out.map((s, i) => ({ ...s, length: i + 1 < out.length ? out[i + 1].at - s.at : null }));
}

// Every value set while the context ran, at a time it had not yet rendered.
export function assertSetAhead(log) {
    for (const { name, time, now, state } of log) {
        assert.equal(state, 'running', `${name} set while the context was ${state}`);
        assert.ok(time > now, `${name} set at ${time} with the audio clock at ${now}`);
    }
}

// A golden game: its players, its keys (each one or two codes) and its
// speaker timeline, lengths in samples.
export function goldenGame(name) {
    const text = readFileSync(join(goldenDir, `${name}.txt`), 'utf8');
    const players = Number(/^players (\d)$/m.exec(text)[1]);
    const seconds = Number(/^wall_seconds (\d+)$/m.exec(text)[1]);
    const keys = [[48 + players]];
    for (const line of text.match(/^keys .*$/gm)) {
        for (const word of line.split(' ').slice(1)) keys.push(word.split(':').map(Number));
    }
    const timeline = [];
    for (const [, ms, length, what, divisor] of text.matchAll(/^(\d+) (\d+) (off|tone .*\(divisor (\d+)\))$/gm)) {
        timeline.push({ ms: Number(ms), length: Number(length) * (RATE / 1000), divisor: what === 'off' ? 0 : Number(divisor) });
    }
    return { players, seconds, keys, timeline };
}

// How far each stretch of the page's timeline is from the game's, in
// samples: the worst tone and the worst silence inside a sequence (a
// silence of 0 in the game is a key wait, as long as it lasts on the page),
// and the stretches whose pitch differs.
export function timelineErrors(page, golden) {
    const errors = { tone: 0, rest: 0, pitch: 0, compared: 0 };
    for (let i = 0; i + 1 < Math.min(page.length, golden.length); i++) {
        const [p, g] = [page[i], golden[i]];
        if (p.divisor !== g.divisor) errors.pitch++;
        else if (g.divisor !== 0) errors.tone = Math.max(errors.tone, Math.abs(p.length - g.length));
        else if (g.length !== 0) errors.rest = Math.max(errors.rest, Math.abs(p.length - g.length));
        errors.compared++;
    }
    return errors;
}

// The game's timeline as one key wait after another cuts it: a silence of 0
// in the game (its keys typed ahead) lasts as long as its key wait on the
// page; every other stretch is exact. The page's may end sooner (a game
// stopped early) but never differs. Returns the number of stretches matched
// and the longest key wait's silence.
export function assertTimelineMatches(page, golden) {
    const game = golden;
    assert.ok(page.length <= game.length + 1, `${page.length} stretches on the page, the game has ${game.length}`);
    let keyWaitSilence = 0;
    for (let i = 0; i < page.length; i++) {
        const p = page[i];
        const g = game[i];
        const where = `stretch ${i} (game ${g?.ms} ms)`;
        assert.equal(p.divisor, g.divisor, `${where}: divisor`);
        if (p.length === null || i + 1 === game.length) continue;
        if (g.divisor === 0 && g.length === 0) {
            keyWaitSilence = Math.max(keyWaitSilence, p.length);
            continue;
        }
        assert.equal(p.length, g.length, `${where}: ${g.divisor ? 'tone' : 'silence'} of ${p.length} samples, not ${g.length}`);
    }
    return { matched: page.length, keyWaitSilence };
}

// A key as the page's keyboard handler takes it, from its one or two codes.
const SCAN_LETTERS = { 16: 'QWERTYUIOP', 30: 'ASDFGHJKL', 44: 'ZXCVBNM' };
const NAMED = { 8: 'Backspace', 13: 'Enter', 27: 'Escape', 32: ' ' };
const NAMED_SCAN = { 72: 'ArrowUp', 80: 'ArrowDown', 75: 'ArrowLeft', 77: 'ArrowRight', 71: 'Home', 79: 'End', 73: 'PageUp', 81: 'PageDown' };
export function keyEvent(codes) {
    if (codes.length === 1) {
        const key = NAMED[codes[0]] ?? String.fromCharCode(codes[0]);
        return { key, code: key === ' ' ? 'Space' : (NAMED[codes[0]] ?? '') };
    }
    const scan = codes[1];
    if (NAMED_SCAN[scan]) return { key: NAMED_SCAN[scan], code: NAMED_SCAN[scan] };
    for (const [first, row] of Object.entries(SCAN_LETTERS)) {
        const letter = row[scan - Number(first)];
        if (letter && scan >= Number(first)) return { key: letter.toLowerCase(), code: `Key${letter}`, altKey: true };
    }
    throw new Error(`no key for ${codes.join(':')}`);
}

// Types keys into the page, all in one go (the page takes them as keydowns).
export function typeKeys(page, keys) {
    return page.evaluate((events) => {
        for (const e of events) window.dispatchEvent(new KeyboardEvent('keydown', { ...e, bubbles: true, cancelable: true }));
    }, keys.map(keyEvent));
}
