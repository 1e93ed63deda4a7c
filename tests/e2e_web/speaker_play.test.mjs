// The page's speaker in headless Chromium: at a key prompt the audio context
// rests once a second of silence has passed, and the next tone wakes it with
// every value set ahead of the running audio clock, the chime's times exact;
// a context slow to wake and a page hidden while tones are due lose no tone
// of a golden game played key by key.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { assertSetAhead, assertTimelineMatches, goldenGame, pageTimeline, speakerProbe, typeKeys } from './speaker_log.mjs';
import { statusPattern } from './texts.mjs';
import { siteAndBrowser } from './site_and_browser.mjs';

const webDir = process.env.QUILL_WEB_DIR;
if (!webDir) throw new Error('set QUILL_WEB_DIR');

const started = siteAndBrowser(webDir);

// Records the page's audio context and, for every value it sets, the audio
// clock and the context's state at that moment.
function logSpeaker() {
    window.speakerLog = [];
    const Real = window.AudioContext;
    window.AudioContext = class extends Real {
        constructor(...args) {
            super(...args);
            window.speakerContext = this;
        }
    };
    const schedule = AudioParam.prototype.setValueAtTime;
    AudioParam.prototype.setValueAtTime = function (value, time) {
        const ctx = window.speakerContext;
        window.speakerLog.push({
            name: this.defaultValue === 440 ? 'hz' : 'gain', value, time, now: ctx.currentTime, state: ctx.state,
        });
        return schedule.call(this, value, time);
    };
}

const waitForStatus = (page, pattern) => page.waitForFunction(
    (p) => new RegExp(p).test(document.getElementById('status').textContent), pattern.source);

// The turn chime's values a tone sequence begins with, in ms after its first.
function chimeOffsets(log) {
    const t0 = log[0].time;
    return log.slice(0, 7).map(({ name, time }) => [name, Math.round((time - t0) * 1e6) / 1e3]);
}


test('the audio rests at a prompt and wakes for the next tone with its times kept', { timeout: 60000 }, async () => {
    const context = await started.browser.newContext();
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.addInitScript(logSpeaker);
    await page.goto(started.server.url);
    await page.waitForFunction(() => document.body?.dataset.state === 'ready');
    await page.click('#screen');  // the start gesture
    await page.keyboard.press('2');
    await page.keyboard.press('Space');
    await waitForStatus(page, statusPattern('roll_prompt', '1'));
    await page.waitForFunction(() => window.speakerContext.state === 'suspended', null, { timeout: 5000 });
    const first = await page.evaluate(() => window.speakerLog.splice(0));
    assert.deepEqual(chimeOffsets(first), [['hz', 0], ['gain', 0], ['hz', 80], ['gain', 80],
        ['hz', 160], ['gain', 160], ['gain', 240]]);

    // Keys, each once the context rests, until a sound comes (the next
    // chime, or a short-cut's or card's tune): it wakes the resting context.
    for (let key = 0; key < 8; key++) {
        await page.waitForFunction(() => window.speakerContext.state === 'suspended', null, { timeout: 5000 });
        const before = await page.locator('#status').textContent();
        await page.keyboard.press('Space');
        await page.waitForFunction((b) => window.speakerLog.length > 0
            || document.getElementById('status').textContent !== b, before);
        await page.waitForFunction(() => document.body?.dataset.wait === 'key', null, { timeout: 10000 });
        if (await page.evaluate(() => window.speakerLog.length > 0)) break;
    }
    const next = await page.evaluate(() => window.speakerLog.splice(0));
    assert.ok(next.length > 0);
    assertSetAhead(first);
    assertSetAhead(next);
    const status = await page.locator('#status').textContent();
    if (/^Player 2 press any key/.test(status)) {
        assert.deepEqual(chimeOffsets(next), chimeOffsets(first));
    }
    await page.waitForFunction(() => window.speakerContext.state === 'suspended', null, { timeout: 5000 });
    assert.deepEqual(problems, []);
    await context.close();
});

// A golden game played key by key on the page, each key once the audio
// rests (so that every sequence wakes it), with `around` run about each key;
// returns the page's log and the game's timeline.
async function playKeyByKey(t, { resumeMs = 0, keys = 7, around = (press) => press() } = {}) {
    const golden = goldenGame('w0_p2');
    const context = await started.browser.newContext();
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.addInitScript(speakerProbe, { resumeMs });
    await page.clock.setFixedTime(new Date(golden.seconds * 1000));
    await page.goto(started.server.url);
    await page.waitForFunction(() => document.body?.dataset.state === 'ready');
    await page.click('#screen');  // the start gesture
    const rests = () => page.waitForFunction(() => window.speakerResting(), null, { timeout: 8000 });
    for (const key of golden.keys.slice(0, keys)) {
        await page.waitForFunction(() => document.body?.dataset.wait === 'key', null, { timeout: 10000 });
        await rests();
        await around(() => typeKeys(page, [key]), page);
    }
    await page.waitForFunction(() => document.body?.dataset.wait === 'key', null, { timeout: 10000 });
    await rests();
    const log = await page.evaluate(() => window.speakerLog);
    await context.close();
    assert.deepEqual(problems, [], 'page errors');
    assertSetAhead(log);
    const { matched, keyWaitSilence } = assertTimelineMatches(pageTimeline(log), golden.timeline);
    assert.ok(matched >= 8, `only ${matched} stretches sounded`);
    t.diagnostic(`${matched} stretches exact; key waits' silences up to ${keyWaitSilence / 48} ms`);
}

test('a context slow to wake: every tone of the sequences that follow exact, no page error', { timeout: 200000 }, async (t) => {
    for (const resumeMs of [0, 150, 300, 500]) {
        await t.test(`waking in ${resumeMs} ms`, (tt) => playKeyByKey(tt, { resumeMs }));
    }
});

test('a page hidden while its tones are due: they sound once it is shown, every tone exact', { timeout: 200000 }, async (t) => {
    for (const resumeMs of [0, 300]) {
        await t.test(`waking in ${resumeMs} ms`, (tt) => playKeyByKey(tt, {
            resumeMs,
            around: async (press, page) => {
                await page.evaluate(() => window.setPageHidden(true));
                await press();
                await page.waitForTimeout(1000);
                await page.evaluate(() => window.setPageHidden(false));
            },
        }));
    }
});
