// The web build in headless Chromium: from the start overlay through a turn
// to the farewell, the first roll prompt's pixels against the headless
// snapshot of the same moment, a whole game to the win against the headless
// game on the same clock, the tones' audio-clock times, the page's buttons,
// a hidden tab, and the BGI error page.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { gzipSync } from 'node:zlib';

import { launchChromium } from './browser.mjs';
import { readPng } from './png.mjs';
import { serve } from './server.mjs';

function required(name) {
    const value = process.env[name];
    if (!value) throw new Error(`${name} is not set (CTest sets it)`);
    return value;
}

const webDir = required('QUILL_WEB_DIR');
const headlessScreen = required('QUILL_HEADLESS_SCREEN');
const measurementsFile = process.env.QUILL_MEASUREMENTS;

const FIRST_PROMPT = 'Player 1 press any key to roll die.';
const ROLLED = /^You rolled a [1-6]\. Press any key to move\.$/;
const FAREWELL = 'Thank you for playing!';
const BGI_ERROR = "BGI Error: Graphics not initialized (use 'initgraph')";

let server;
let browser;
const measured = {};

before(async () => {
    server = await serve(webDir);
    browser = await launchChromium();
});

after(async () => {
    await browser?.close();
    server?.close();
    if (measurementsFile) writeFileSync(measurementsFile, `${JSON.stringify(measured, null, 2)}\n`);
});

// A fresh page that records its errors and every request it makes; with
// seconds, time() stands at them (the page's timers run on as ever).
async function openGame({ init, seconds } = {}) {
    const context = await browser.newContext({ viewport: { width: 1024, height: 800 } });
    const page = await context.newPage();
    const problems = [];
    const requests = [];
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('console', (m) => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
    context.on('request', (request) => requests.push(request.url()));
    if (init) await page.addInitScript(init);
    if (seconds !== undefined) await page.clock.setFixedTime(new Date(seconds * 1000));
    await page.goto(server.url);
    return { page, context, problems, requests };
}

function assertCleanRun({ problems, requests }) {
    assert.deepEqual(problems, []);
    const foreign = requests.filter((url) => new URL(url).hostname !== '127.0.0.1');
    assert.deepEqual(foreign, [], 'requests to anything but 127.0.0.1');
}

const pageState = (page) => page.evaluate(() => document.body.dataset.state);
const waitForState = (page, state) =>
    page.waitForFunction((s) => document.body.dataset.state === s, state);
const statusText = (page) => page.locator('#status').textContent();

async function waitForStatus(page, expected) {
    const source = expected instanceof RegExp ? expected.source : null;
    await page.waitForFunction(([text, pattern]) => {
        const now = document.getElementById('status').textContent;
        return pattern ? new RegExp(pattern).test(now) : now === text;
    }, [source ? null : expected, source]);
    return statusText(page);
}

// The canvas as 0xRRGGBB pixels.
async function canvasPixels(page) {
    const base64 = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let binary = '';
        for (let i = 0; i < data.length; i += 0x8000) {
            binary += String.fromCharCode(...data.subarray(i, i + 0x8000));
        }
        return btoa(binary);
    });
    const rgba = Buffer.from(base64, 'base64');
    const pixels = new Uint32Array(rgba.length / 4);
    for (let i = 0; i < pixels.length; i++) {
        pixels[i] = (rgba[4 * i] << 16) | (rgba[4 * i + 1] << 8) | rgba[4 * i + 2];
    }
    return pixels;
}

// The headless game's screen at its first key wait after these keys, with
// time() at these seconds.
function headlessSnapshot(keys, seconds = 0) {
    const png = join(mkdtempSync(join(tmpdir(), 'quill-web-')), 'screen.png');
    execFileSync(headlessScreen, [png, keys, String(seconds)], { stdio: 'pipe' });
    return readPng(readFileSync(png));
}

// How many keys after the opening ones bring the headless game to its last
// key wait, the one after the win: more keys and the game ends first.
function keysToTheWin(opening, seconds) {
    const playsOn = (n) => {
        try {
            headlessSnapshot(opening + ' '.repeat(n), seconds);
            return true;
        } catch {
            return false;
        }
    };
    let [low, high] = [0, 1];
    while (playsOn(high)) [low, high] = [high, high * 2];
    while (high - low > 1) {
        const mid = (low + high) >> 1;
        if (playsOn(mid)) low = mid;
        else high = mid;
    }
    return low;
}

function differingPixels(actual, expected) {
    const differ = [];
    for (let i = 0; i < expected.pixels.length; i++) {
        if (actual[i] !== expected.pixels[i]) differ.push(i);
    }
    const where = differ.slice(0, 5).map((i) => `(${i % expected.width}, ${Math.floor(i / expected.width)}): `
        + `${actual[i].toString(16)} not ${expected.pixels[i].toString(16)}`);
    return { count: differ.length, where };
}

// Records every value the page schedules on an audio parameter: the
// oscillator's frequency (default 440 Hz) or a gain.
function logAudio() {
    window.audioLog = [];
    const schedule = AudioParam.prototype.setValueAtTime;
    AudioParam.prototype.setValueAtTime = function (value, time) {
        window.audioLog.push([this.defaultValue === 440 ? 'hz' : 'gain', value, time]);
        return schedule.call(this, value, time);
    };
}

// The turn chime's tones: 1000, 2000 and 4000 Hz for 80 ms each, as the
// timer's divisors sound them, then silence.
function assertTurnChime(log) {
    const hz = log.filter(([name]) => name === 'hz');
    const gain = log.filter(([name]) => name === 'gain');
    assert.deepEqual(hz.map(([, v]) => v), [1193181 / 1193, 1193181 / 596, 1193181 / 298]);
    assert.deepEqual(gain.map(([, v]) => v), [0.15, 0.15, 0.15, 0]);
    const t0 = hz[0][2];
    const offsets = [...hz, ...gain].map(([, , at]) => Math.round((at - t0) * 1e6) / 1e3);
    assert.deepEqual(offsets, [0, 80, 160, 0, 80, 160, 240], 'ms after the first tone');
}

// The win fanfare, the game's last sound: 50 tones of 18 ms back to back,
// each a pitch of the timer's divisor, then silence at 900 ms.
function assertWinFanfare(log) {
    const hz = log.filter(([name]) => name === 'hz').slice(-50);
    const gain = log.filter(([name]) => name === 'gain');
    const t0 = hz[0][2];
    const at = ([, , time]) => Math.round((time - t0) * 1e6) / 1e3;
    assert.deepEqual(hz.map(at), Array.from({ length: 50 }, (_, i) => 18 * i), 'ms after the first tone');
    assert.deepEqual([gain.at(-1)[1], at(gain.at(-1))], [0, 900]);
    for (const [, value] of hz) {
        const divisor = 1193181 / value;
        assert.ok(Math.abs(divisor - Math.round(divisor)) < 1e-6, `${value} Hz is no divisor's pitch`);
    }
    assert.deepEqual(hz.slice(0, 3).map(([, v]) => Math.round(v)), [322, 3694, 3361]);
}

// Sees, after the page's own handler (so installed once the page is up),
// which keys it kept from the browser.
function logKeys() {
    window.keyLog = [];
    window.addEventListener('keydown', (e) => window.keyLog.push([e.key, e.defaultPrevented]));
}

test('sizes of the program', () => {
    for (const name of ['quillmarsh.wasm', 'quillmarsh.js']) {
        const data = readFileSync(join(webDir, name));
        assert.ok(data.length > 0, name);
        measured[name] = { bytes: statSync(join(webDir, name)).size, gzipped: gzipSync(data, { level: 9 }).length };
    }
});

test('a game from the start overlay through a turn to the farewell', { timeout: 120000 }, async (t) => {
    const run = await openGame({ init: logAudio });
    const { page } = run;
    await waitForState(page, 'ready');
    await page.evaluate(logKeys);
    assert.equal(await page.locator('#overlay').textContent(), 'Click or press a key to start');
    const firstFrame = await page.evaluate(
        () => performance.getEntriesByName('quillmarsh:first-frame')[0]?.startTime);
    assert.equal(typeof firstFrame, 'number', 'the title screen was drawn before the start gesture');
    measured.titleDrawnMs = Math.round(firstFrame);
    t.diagnostic(`title screen drawn ${firstFrame.toFixed(1)} ms after the page started loading`);

    await page.click('#overlay');
    assert.equal(await pageState(page), 'playing');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');

    await page.keyboard.press('3');
    await page.keyboard.press('PageDown');  // any key at the instructions: a two-code key
    await waitForStatus(page, FIRST_PROMPT);
    assertTurnChime(await page.evaluate(() => window.audioLog));
    const reference = headlessSnapshot('3 ');
    assert.deepEqual([reference.width, reference.height], [640, 480]);
    const atPrompt = await canvasPixels(page);
    const diff = differingPixels(atPrompt, reference);
    assert.equal(diff.count, 0, `pixels differ from the headless snapshot at ${diff.where.join(', ')}`);

    await page.keyboard.press('Space');
    const rolled = await waitForStatus(page, ROLLED);
    await page.keyboard.press('F5');  // any key moves; a reload would end the test here
    await page.waitForFunction((before) => document.getElementById('status').textContent !== before, rolled);
    assert.notEqual(differingPixels(await canvasPixels(page), reference).count, 0, 'the piece moved');

    await page.keyboard.press('Q');
    await waitForState(page, 'ended');
    assert.equal(await page.locator('#text-screen').textContent(), FAREWELL);
    assert.equal(await statusText(page), FAREWELL);
    assert.equal(await page.evaluate(() => document.body.dataset.exitStatus), '0');
    assert.equal(await page.locator('#screen').isHidden(), true);
    assert.deepEqual(await page.evaluate(() => window.keyLog),
        [['3', true], ['PageDown', true], [' ', true], ['F5', true], ['Q', true]]);

    await page.click('#play-again');
    await waitForState(page, 'ready');
    assertCleanRun(run);
    await run.context.close();
});

test('a whole game to the win: the pixels of the headless game on the same clock, the fanfare\'s tones', { timeout: 180000 }, async (t) => {
    const seconds = 1700000004;
    const keys = keysToTheWin('2', seconds);
    t.diagnostic(`two players, time() at ${seconds}: ${keys} keys after the 2 to the win`);
    const run = await openGame({ init: logAudio, seconds });
    const { page } = run;
    await waitForState(page, 'ready');
    await page.click('#overlay');
    await page.keyboard.type(`2${' '.repeat(keys)}`);  // typed ahead, all at once
    await page.waitForFunction(() => document.body.dataset.wait === 'key', null, { timeout: 150000 });
    assert.match(await statusText(page), /^Player [12] wins!/);
    const diff = differingPixels(await canvasPixels(page), headlessSnapshot(`2${' '.repeat(keys)}`, seconds));
    assert.equal(diff.count, 0, `pixels differ from the headless game at ${diff.where.join(', ')}`);
    assertWinFanfare(await page.evaluate(() => window.audioLog));

    await page.keyboard.press('Enter');
    await waitForState(page, 'ended');
    assert.equal(await page.locator('#text-screen').textContent(), FAREWELL);
    assertCleanRun(run);
    await run.context.close();
});

test('full screen by button and Alt+Enter, mute, and the game keeps the keyboard', { timeout: 60000 }, async () => {
    const run = await openGame();
    const { page } = run;
    await waitForState(page, 'ready');
    await page.keyboard.press('x');  // a key starts too, and does not reach the game
    await waitForState(page, 'playing');
    await page.keyboard.press('2');

    await page.click('#full-screen');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'stage');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    await page.keyboard.press('Alt+Enter');
    await page.waitForFunction(() => document.fullscreenElement === null);
    await page.waitForTimeout(400);
    assert.equal(await statusText(page), '', 'Alt+Enter is no key for the instructions screen');

    await page.click('#mute');
    assert.equal(await page.locator('#mute').getAttribute('aria-pressed'), 'true');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    await page.keyboard.press('Enter');
    await waitForStatus(page, FIRST_PROMPT);
    await page.click('#mute');
    assert.equal(await page.locator('#mute').getAttribute('aria-pressed'), 'false');
    assertCleanRun(run);
    await run.context.close();
});

test('a hidden tab stops the game: no timer runs until it is shown again', { timeout: 60000 }, async () => {
    const run = await openGame();
    const { page } = run;
    await waitForState(page, 'ready');
    await page.click('#overlay');
    await page.keyboard.press('4');
    await page.evaluate(() => {
        window.hiddenTimers = 0;
        const setTimer = window.setTimeout;
        window.setTimeout = (...args) => {
            if (document.hidden) window.hiddenTimers++;
            return setTimer(...args);
        };
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => window.tabHidden });
        window.tabHidden = false;
    });
    const setHidden = (hidden) => page.evaluate((h) => {
        window.tabHidden = h;
        document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    // The key draws the board and starts the 240 ms turn chime; hide at once.
    await page.keyboard.press('Space');
    await setHidden(true);
    await page.waitForTimeout(600);
    assert.equal(await statusText(page), '', 'the chime stood still while hidden');
    assert.equal(await page.evaluate(() => window.hiddenTimers), 0);
    await setHidden(false);
    await waitForStatus(page, FIRST_PROMPT);
    assertCleanRun(run);
    await run.context.close();
});

test('a browser without a 2D canvas shows the BGI error', { timeout: 60000 }, async () => {
    const run = await openGame({
        init: () => { HTMLCanvasElement.prototype.getContext = () => null; },
    });
    const { page } = run;
    await waitForState(page, 'ended');
    assert.equal(await page.evaluate(() => document.body.dataset.exitStatus), '255');
    assert.equal(await page.locator('#text-screen').textContent(), `\n${BGI_ERROR}`);
    assert.equal(await statusText(page), BGI_ERROR);
    assert.equal(await page.locator('#play-again').isHidden(), true);
    assert.equal(await page.locator('#overlay').isHidden(), true);
    assertCleanRun(run);
    await run.context.close();
});
