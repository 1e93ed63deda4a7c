// node bench/key_to_sound_web.mjs [BUILD_DIR | WEB_DIR]: the browser half of
// the key to sound benchmark (bench/key_to_sound.sh runs both halves). In
// headless Chromium, its sound going to a PulseAudio server of our own, 20
// times: a key and the first tone it brings (the next player's turn chime). For each, from the key's event time:
//   set      the program has handed the first change to Web Audio
//   rendered the context renders that change's first sample
//   heard    it leaves the context's output (getOutputTimestamp)
// The program adds `rendered`: the page's output buffering after it
// (baseLatency + outputLatency) is what any Web Audio page has. The audio
// rests at the instructions, as at every prompt after a second, so each key
// also wakes the context: printed apart from a key timed while the context
// runs (the move key that ends a turn, 300 ms after its prompt and within
// the second after the turn chime).
// The site is BUILD_DIR/web/site (build/ by default) or WEB_DIR itself;
// playwright-core comes from tests/e2e_web (npm ci there).
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchChromium } from '../tests/e2e_web/browser.mjs';
import { serve } from '../tests/e2e_web/server.mjs';
import { startSoundServer } from './sound_server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
// A build folder (as bench/key_to_sound.sh passes) or a site folder.
const given = process.argv[2] ?? join(here, '..', 'build');
const webDir = existsSync(join(given, 'web', 'site', 'index.html')) ? join(given, 'web', 'site') : given;
const keys = Number(process.env.QUILL_KEYS ?? 20);

// In the page: every value set on an audio parameter with the audio and
// page clocks then, every key's event time, and the context.
function probe() {
    window.keyTimes = [];
    window.addEventListener('keydown', (e) => window.keyTimes.push(e.timeStamp), { capture: true });
    window.sets = [];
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
        const out = ctx.getOutputTimestamp?.() ?? {};
        window.sets.push({ time, now: ctx.currentTime, wall: performance.now(), out, state: ctx.state });
        return schedule.call(this, value, time);
    };
}

const resting = (page) => page.waitForFunction(() => window.speakerContext?.state === 'suspended', null, { timeout: 30000 });

// One key, timed: the first value set after it, once the context runs.
async function timeKey(page, key) {
    await page.evaluate(() => { window.sets.length = 0; });
    await page.keyboard.press(key);
    await page.waitForFunction(() => window.sets.length > 0 && window.speakerContext.state === 'running', null, { timeout: 30000 });
    await page.waitForTimeout(100);  // its output timestamp settles once it runs
    return page.evaluate(() => {
        const key = window.keyTimes.at(-1);
        const first = window.sets[0];
        const ctx = window.speakerContext;
        const out = ctx.getOutputTimestamp();
        const rendered = first.wall + (first.time - first.now) * 1000;
        const heard = out.performanceTime + (first.time - out.contextTime) * 1000;
        return {
            set: first.wall - key, rendered: rendered - key, heard: heard - key,
            base: ctx.baseLatency * 1000, output: ctx.outputLatency * 1000,
        };
    });
}

const keyWait = (page, kind) => page.waitForFunction(
    (k) => document.body.dataset.keyWait === k && document.body.dataset.wait === 'key', kind, { timeout: 30000 });

// A key timed with the context resting (the one leaving the instructions)
// or running (the move key right after the turn chime and a roll, which
// ends the turn: the next player's chime comes at once).
async function measure(browser, site, { awake }) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.addInitScript(probe);
    // time() at 0: player 1 rolls a 1 and lands on no card, so the move key
    // brings player 2's chime at once.
    await page.clock.setFixedTime(new Date(0));
    await page.goto(site.url);
    await page.waitForFunction(() => document.body.dataset.state === 'ready');
    await page.click('#screen');  // the start gesture
    await page.keyboard.press('2');
    await keyWait(page, 'instructions');
    await resting(page);
    let result = await timeKey(page, 'Space');
    if (awake) {
        await keyWait(page, 'roll');
        await page.keyboard.press('Space');
        await keyWait(page, 'move');
        await page.waitForTimeout(300);  // a player's pace, within the second before the audio rests
        if (await page.evaluate(() => window.speakerContext.state !== 'running')) throw new Error('the context rests already');
        result = await timeKey(page, 'Enter');
    }
    await context.close();
    return result;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const worst = (xs) => Math.max(...xs);

const folder = mkdtempSync(join(tmpdir(), 'quill-key-to-sound-'));
const { server: soundServer, env } = await startSoundServer(folder);
const site = await serve(webDir);
const browser = await launchChromium({ env });
try {
    console.log(`key to sound in Chromium through PulseAudio, ${keys} keys each, ms: median / worst`);
    for (const awake of [false, true]) {
        const runs = [];
        for (let i = 0; i < keys; i++) runs.push(await measure(browser, site, { awake }));
        const line = ['set', 'rendered', 'heard']
            .map((k) => `${k} ${median(runs.map((r) => r[k])).toFixed(1)} / ${worst(runs.map((r) => r[k])).toFixed(1)}`);
        console.log(`  ${awake ? 'context running' : 'context resting'}: ${line.join(', ')}`);
        console.log(`    baseLatency ${runs[0].base.toFixed(1)}, outputLatency ${median(runs.map((r) => r.output)).toFixed(1)}`);
    }
} finally {
    await browser.close();
    site.close();
    soundServer.kill();
    rmSync(folder, { recursive: true, force: true });
}
