// Whole golden games in headless Chromium with every key typed ahead, so
// that the game's tone sequences follow one another to the win: every tone,
// and every silence inside a sequence, as the page hands it to Web Audio,
// lasts exactly its length in the game's speaker timeline; on a quiet page,
// with the page's main thread kept busy, and with it busy and slowed down
// six times as well (Chromium's CPU throttling: the thread then goes
// hundreds of milliseconds without running, as on a machine with far more
// work than cores).
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { assertSetAhead, assertTimelineMatches, goldenGame, pageTimeline, speakerProbe, typeKeys } from './speaker_log.mjs';
import { siteAndBrowser } from './site_and_browser.mjs';

const webDir = process.env.QUILL_WEB_DIR;
if (!webDir) throw new Error('set QUILL_WEB_DIR');

const started = siteAndBrowser(webDir);

// Keeps the page's main thread busy from the first key on: back-to-back
// tasks of 8 ms each, the page's own timers and events running between them.
function busyMainThread() {
    const channel = new MessageChannel();
    const spin = () => {
        const end = performance.now() + 8;
        while (performance.now() < end) { /* busy */ }
        channel.port2.postMessage(0);
    };
    channel.port1.onmessage = spin;
    window.addEventListener('keydown', () => channel.port2.postMessage(0), { once: true });
}

const cases = [['w0_p2', false, 1], ['w1767225600_p2', true, 1], ['w1767225600_p2', true, 6]];
for (const [name, busy, slowdown] of cases) {
    const how = `${busy ? ', the main thread busy' : ''}${slowdown > 1 ? ` and slowed ${slowdown} times` : ''}`;
    test(`${name} typed ahead${how}: every tone exact to the win`, { timeout: 120000 }, async (t) => {
        const golden = goldenGame(name);
        const context = await started.browser.newContext();
        const page = await context.newPage();
        const problems = [];
        page.on('pageerror', (error) => problems.push(error.message));
        await page.addInitScript(speakerProbe);
        if (busy) await page.addInitScript(busyMainThread);
        await page.clock.setFixedTime(new Date(golden.seconds * 1000));
        await page.goto(started.server.url);
        await page.waitForFunction(() => document.body?.dataset.state === 'ready');
        await page.click('#screen');  // the start gesture
        if (slowdown > 1) await (await context.newCDPSession(page)).send('Emulation.setCPUThrottlingRate', { rate: slowdown });
        await typeKeys(page, golden.keys);
        await page.waitForFunction(() => document.body?.dataset.state === 'ended', null, { timeout: 60000 });
        const log = await page.evaluate(() => window.speakerLog);
        await context.close();
        assert.deepEqual(problems, [], 'page errors');
        assertSetAhead(log);
        const slack = log.map(({ time, now }) => Math.round((time - now) * 1e4) / 10).sort((a, b) => a - b);
        t.diagnostic(`values set ahead of the audio clock by ${slack[0]} to ${slack.at(-1)} ms, median ${slack[slack.length >> 1]} ms`);
        // Where a value came at the last moment, how it came: the page's
        // thread or the audio clock late (for a held tone).
        for (const [i] of log.map((e, i) => [i, e.time - e.now]).filter(([i, ahead]) => i > 1 && ahead < 0.017)) {
            t.diagnostic(log.slice(Math.max(0, i - 4), i + 1).map((e) => `set ${Math.round((e.time - e.now) * 1000)} ms ahead, `
                + `audio ${Math.round(e.now * 1000)} ms, page ${Math.round(e.wall)} ms`).join(' | '));
        }
        const timeline = pageTimeline(log);
        const { matched, keyWaitSilence } = assertTimelineMatches(timeline, golden.timeline);
        assert.equal(matched, golden.timeline.length, 'every stretch of the game sounded');
        t.diagnostic(`${matched} stretches exact; key waits' silences up to ${keyWaitSilence / 48} ms`);
    });
}
