// The web build in headless Chromium: from the start hint through a turn to
// the farewell and Play again, the first roll prompt's pixels against the
// headless snapshot of the same moment, a whole game to the win against the
// headless game on the same clock, the tones' audio-clock times, a whole game
// by taps on a phone and Quit through its question, a game controller in
// the game and in the page's questions, keys from the first
// moment and the browser's own keys, the page's buttons, the pixel scale,
// offline play from a sub-path, a hidden tab, and the BGI error page. Every
// page is checked for errors and Content-Security-Policy violations.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { gzipSync } from 'node:zlib';

import { BUTTONS } from '../../web/gamepad.mjs';
import { readPng } from './png.mjs';
import { serve } from './server.mjs';
import { standsAt } from './session.mjs';
import { siteAndBrowser } from './site_and_browser.mjs';
import { statusLine, statusPattern, TEXTS } from './texts.mjs';

function required(name) {
    const value = process.env[name];
    if (!value) throw new Error(`${name} is not set (CTest sets it)`);
    return value;
}

const webDir = required('QUILL_WEB_DIR');
const headlessScreen = required('QUILL_HEADLESS_SCREEN');
const measurementsFile = process.env.QUILL_MEASUREMENTS;

const FIRST_PROMPT = statusLine('roll_prompt', 1);
const ROLLED = statusPattern('roll_report');
const WON = statusPattern('win', '[12]');
const FAREWELL = TEXTS.farewell;
const BGI_ERROR = "BGI Error: Graphics not initialized (use 'initgraph')";

const TITLE_QUESTION = TEXTS.title_question;
const INSTRUCTIONS_PROMPT = TEXTS.play_prompt;
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

const started = siteAndBrowser(webDir);
const measured = {};

after(() => {
    if (measurementsFile) writeFileSync(measurementsFile, `${JSON.stringify(measured, null, 2)}\n`);
});

// Records the page's Content-Security-Policy violations.
function logViolations() {
    window.violations = [];
    document.addEventListener('securitypolicyviolation',
        (e) => window.violations.push(`${e.violatedDirective} ${e.blockedURI}`));
}

// A fresh page that records its errors and every request it makes; with
// seconds, time() stands at them (the page's timers run on as ever).
async function openGame({ init, seconds, device, site, beforeLoad, waitUntil = 'load' } = {}) {
    const context = await started.browser.newContext(device ?? { viewport: { width: 1024, height: 800 } });
    const page = await context.newPage();
    const problems = [];
    const requests = [];
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('console', (m) => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
    context.on('request', (request) => requests.push(request.url()));
    await page.addInitScript(logViolations);
    if (init) await page.addInitScript(init);
    if (seconds !== undefined) await page.clock.setFixedTime(new Date(seconds * 1000));
    await beforeLoad?.(page);
    await page.goto((site ?? started.server).url, { waitUntil });
    return { page, context, problems, requests };
}

async function assertCleanRun({ page, problems, requests }) {
    assert.deepEqual(problems, []);
    assert.deepEqual(await page.evaluate(() => window.violations), [], 'Content-Security-Policy violations');
    const foreign = requests.filter((url) => new URL(url).hostname !== '127.0.0.1');
    assert.deepEqual(foreign, [], 'requests to anything but 127.0.0.1');
}

const pageState = (page) => page.evaluate(() => document.body.dataset.state);
const waitForState = (page, state) =>
    page.waitForFunction((s) => document.body?.dataset.state === s, state);
const statusText = (page) => page.locator('#status').textContent();
// The kind of key wait the program told the page it waits in.
const keyWait = (page) => page.evaluate(() => document.body.dataset.keyWait);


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
        // The canvas is drawn at a whole multiple of 640 x 480: one sample
        // at each source pixel's centre gives the source back.
        const canvas = document.getElementById('screen');
        const source = document.createElement('canvas');
        [source.width, source.height] = [640, 480];
        const context = source.getContext('2d');
        context.imageSmoothingEnabled = false;
        context.drawImage(canvas, 0, 0, 640, 480);
        const data = context.getImageData(0, 0, 640, 480).data;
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
    const folder = mkdtempSync(join(tmpdir(), 'quill-web-'));
    try {
        const png = join(folder, 'screen.png');
        execFileSync(headlessScreen, [png, keys, String(seconds)], { stdio: 'pipe' });
        return readPng(readFileSync(png));
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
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
    for (const name of ['quillmarsh.wasm', 'main.mjs']) {
        const data = readFileSync(join(webDir, name));
        assert.ok(data.length > 0, name);
        measured[name] = { bytes: statSync(join(webDir, name)).size, gzipped: gzipSync(data, { level: 9 }).length };
    }
});

test('the page is one script of modules: main.mjs, the glue in it, importing nothing', () => {
    assert.deepEqual(readdirSync(webDir).filter((name) => /\.m?js$/.test(name)).sort(), ['early.js', 'main.mjs', 'sw.js']);
    const bundle = readFileSync(join(webDir, 'main.mjs'), 'utf8');
    assert.doesNotMatch(bundle, /\bimport\s*\(|\bimport\s*[\w{*][^;]*?\bfrom\s*["']|\bimport\s*["']/);
    assert.match(bundle, /\.quill\.keyWaitBegins\(/, 'the glue, calling the seam, is in it');
});

test('a first visit asks the host once for each file the page loads: the worker keeps them as loaded', { timeout: 60000 }, async () => {
    const site = await serve(webDir);
    try {
        const run = await openGame({ site });
        const { page } = run;
        await waitForState(page, 'ready');
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
        // What the page loads itself: not its icon, which the browser fetches at
        // a moment of its own (the worker may ask for it first).
        const loaded = await page.evaluate(() => [location.href, ...performance.getEntriesByType('resource')
            .filter((e) => e.initiatorType !== 'other').map((e) => e.name)].map((url) => new URL(url).pathname));
        const kept = await page.evaluate(async () => (await (await caches.open((await caches.keys())[0])).keys())
            .map((request) => new URL(request.url).pathname));
        for (const file of ['/', '/main.mjs', '/quillmarsh.wasm', '/style.css', '/early.js']) {
            assert.ok(loaded.includes(file) && kept.includes(file), `${file} loaded and kept`);
        }
        for (const file of loaded) {
            assert.equal(site.asked.filter((asked) => asked === file).length, 1, `${file} asked once`);
        }
        await assertCleanRun(run);
        await run.context.close();
    } finally {
        site.close();
    }
});

test('a game from the start hint through a turn to the farewell, and Play again in the same page', { timeout: 120000 }, async (t) => {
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

    assert.equal(await statusText(page), TITLE_QUESTION);
    assert.equal(await keyWait(page), 'title');
    await page.click('#screen');  // the start gesture: no key at the title
    assert.equal(await pageState(page), 'playing');
    assert.equal(await page.locator('#overlay').isHidden(), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');

    await page.keyboard.press('3');
    await page.keyboard.press('PageDown');  // any key at the instructions: a two-code key
    await waitForStatus(page, FIRST_PROMPT);
    assert.equal(await keyWait(page), 'roll');
    assertTurnChime(await page.evaluate(() => window.audioLog));
    const reference = headlessSnapshot('3 ');
    assert.deepEqual([reference.width, reference.height], [640, 480]);
    const atPrompt = await canvasPixels(page);
    const diff = differingPixels(atPrompt, reference);
    assert.equal(diff.count, 0, `pixels differ from the headless snapshot at ${diff.where.join(', ')}`);

    await page.keyboard.press('Space');
    const rolled = await waitForStatus(page, ROLLED);
    assert.equal(await keyWait(page), 'move');
    await page.keyboard.press('ArrowUp');  // any key moves
    await page.waitForFunction((before) => document.getElementById('status').textContent !== before, rolled);
    assert.notEqual(differingPixels(await canvasPixels(page), reference).count, 0, 'the piece moved');

    await page.keyboard.press('Q');
    await waitForState(page, 'ended');
    assert.equal(await page.locator('#text-screen').textContent(), FAREWELL);
    assert.equal(await statusText(page), FAREWELL);
    assert.equal(await page.evaluate(() => document.body.dataset.exitStatus), '0');
    assert.equal(await page.locator('#screen').isHidden(), true);
    assert.deepEqual(await page.evaluate(() => window.keyLog),
        [['3', true], ['PageDown', true], [' ', true], ['ArrowUp', true], ['Q', true]]);

    // A new game at once, in the same page, with sound: no reload, no second click.
    await page.evaluate(() => { window.samePage = true; window.audioLog.length = 0; });
    await page.click('#play-again');
    await waitForState(page, 'playing');
    await waitForStatus(page, TITLE_QUESTION);
    assert.equal(await page.evaluate(() => window.samePage), true, 'the page was not reloaded');
    assert.equal(await page.locator('#screen').isVisible(), true);
    await page.keyboard.press('2');
    await page.keyboard.press('Enter');
    await waitForStatus(page, FIRST_PROMPT);
    assertTurnChime(await page.evaluate(() => window.audioLog));
    assert.equal(differingPixels(await canvasPixels(page), headlessSnapshot('2 ')).count, 0);
    await assertCleanRun(run);
    await run.context.close();
});

test('a whole game to the win: the pixels of the headless game on the same clock, the fanfare\'s tones', { timeout: 180000 }, async (t) => {
    const seconds = 1700000004;
    const keys = keysToTheWin('2', seconds);
    t.diagnostic(`two players, time() at ${seconds}: ${keys} keys after the 2 to the win`);
    const run = await openGame({ init: logAudio, seconds });
    const { page } = run;
    await waitForState(page, 'ready');
    await page.click('#screen');
    await page.keyboard.type(`2${' '.repeat(keys)}`);  // typed ahead, all at once
    await page.waitForFunction(() => document.body?.dataset.wait === 'key', null, { timeout: 150000 });
    assert.match(await statusText(page), WON);
    const diff = differingPixels(await canvasPixels(page), headlessSnapshot(`2${' '.repeat(keys)}`, seconds));
    assert.equal(diff.count, 0, `pixels differ from the headless game at ${diff.where.join(', ')}`);
    assertWinFanfare(await page.evaluate(() => window.audioLog));

    await page.keyboard.press('Enter');
    await waitForState(page, 'ended');
    assert.equal(await page.locator('#text-screen').textContent(), FAREWELL);
    await assertCleanRun(run);
    await run.context.close();
});

test('full screen with the controls by button and Alt+Enter, mute and volume remembered, and the game keeps the keyboard', { timeout: 60000 }, async () => {
    const run = await openGame();
    const { page } = run;
    await waitForState(page, 'ready');
    await page.keyboard.press('2');  // starts, and is the title's answer
    await waitForStatus(page, INSTRUCTIONS_PROMPT);

    await page.click('#full-screen');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'stage');
    assert.equal(await page.evaluate(() => document.fullscreenElement.contains(document.getElementById('mute'))), true);
    assert.equal(await page.locator('#full-screen').getAttribute('aria-pressed'), 'true');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    await page.keyboard.press('Alt+Enter');
    await page.waitForFunction(() => document.fullscreenElement === null);
    assert.deepEqual(await standsAt(page, 1), ['instructions', 1], 'Alt+Enter is no key for the instructions screen');
    assert.equal(await page.locator('#any-key').textContent(), 'Play');

    await page.click('#mute');
    assert.equal(await page.locator('#mute').getAttribute('aria-pressed'), 'true');
    await page.keyboard.press('Space');  // the game's key, not a second press of Mute
    await waitForStatus(page, FIRST_PROMPT);
    assert.equal(await page.locator('#mute').getAttribute('aria-pressed'), 'true');
    await page.locator('#volume').fill('40');

    // Both remembered by the page: a new visit finds them as they were, and
    // the game where it stood.
    await page.reload();
    await waitForState(page, 'ready');
    assert.equal(await page.locator('#mute').getAttribute('aria-pressed'), 'true');
    assert.equal(await page.locator('#volume').inputValue(), '40');
    await page.click('#mute');
    assert.equal(await page.locator('#mute').getAttribute('aria-pressed'), 'false');
    await page.keyboard.press('r');
    await waitForStatus(page, ROLLED);
    await assertCleanRun(run);
    await run.context.close();
});

test('a hidden tab stops the game: no timer runs until it is shown again', { timeout: 60000 }, async () => {
    const run = await openGame();
    const { page } = run;
    await waitForState(page, 'ready');
    await page.click('#screen');
    await page.keyboard.press('4');
    await waitForStatus(page, INSTRUCTIONS_PROMPT);
    await page.evaluate(() => {
        window.hiddenTimers = 0;
        const setTimer = window.setTimeout;
        window.setTimeout = (...args) => {
            if (document.hidden) window.hiddenTimers++;
            return setTimer(...args);
        };
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => window.tabHidden });
        window.tabHidden = false;
        window.setHidden = (hidden) => {
            window.tabHidden = hidden;
            document.dispatchEvent(new Event('visibilitychange'));
        };
        // The key draws the board and starts the 240 ms turn chime: the tab
        // hides the moment the game waits for its time (an observer runs
        // before any timer can), not after a round trip from the test,
        // which on a busy machine can outlast the chime.
        const observer = new MutationObserver(() => {
            if (document.body.dataset.wait !== 'time') return;
            observer.disconnect();
            window.setHidden(true);
        });
        observer.observe(document.body, { attributeFilter: ['data-wait'] });
    });
    await page.keyboard.press('Space');
    // Hidden, the program sleeps for its time with no timer armed: nothing
    // can wake it until the tab is shown.
    await page.waitForFunction(() => window.tabHidden && document.body.dataset.wait === 'time');
    assert.equal(await page.evaluate(() => window.hiddenTimers), 0);
    assert.equal(await statusText(page), INSTRUCTIONS_PROMPT, 'the chime stood still while hidden');
    await page.evaluate(() => window.setHidden(false));
    await waitForStatus(page, FIRST_PROMPT);
    await assertCleanRun(run);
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
    await assertCleanRun(run);
    await run.context.close();
});

// Every control on the screen has a name, fits in the viewport and is a
// target of at least 48 x 48 CSS pixels; the page does not scroll.
async function assertControlsFit(page) {
    const report = await page.evaluate(() => {
        const shown = [...document.querySelectorAll('#controls button, #controls input')]
            .filter((el) => el.checkVisibility());
        return {
            scrolls: document.scrollingElement.scrollHeight > innerHeight
                || document.scrollingElement.scrollWidth > innerWidth,
            picture: document.getElementById('screen').getBoundingClientRect().toJSON(),
            controls: shown.map((el) => {
                const r = el.getBoundingClientRect();
                const name = el.getAttribute('aria-label') || el.labels?.[0]?.textContent.trim() || el.textContent.trim();
                return { name, left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
            }),
        };
    });
    assert.equal(report.scrolls, false, 'the page scrolls');
    const inView = (r) => r.left >= 0 && r.top >= 0 && r.right <= PHONE.viewport.width + 0.01
        && r.bottom <= PHONE.viewport.height + 0.01;
    assert.ok(inView(report.picture), `the picture leaves the viewport: ${JSON.stringify(report.picture)}`);
    for (const control of report.controls) {
        assert.ok(control.name, 'a control without a name');
        assert.ok(control.width >= 48 && control.height >= 48, `${control.name} is ${control.width} x ${control.height}`);
        assert.ok(inView(control), `${control.name} leaves the viewport`);
        assert.ok(control.top >= report.picture.bottom, `${control.name} is not below the picture`);
    }
    return report.controls.map((c) => c.name);
}

test('a whole game on a phone by taps alone, to the farewell', { timeout: 180000 }, async (t) => {
    const seconds = 1700000004;
    const keys = keysToTheWin('2', seconds);
    const run = await openGame({ init: logAudio, seconds, device: PHONE });
    const { page } = run;
    await waitForState(page, 'ready');
    assert.deepEqual(await assertControlsFit(page), ['2 players', '3 players', '4 players', 'Quit', 'Mute', 'Volume', 'Full screen', 'New game']);
    assert.equal(await page.locator('#quit').isDisabled(), true, 'q is an ordinary key at the title');
    const stage = await page.evaluate(() => {
        const style = getComputedStyle(document.getElementById('stage'));
        return [style.touchAction, style.userSelect];
    });
    assert.deepEqual(stage, ['manipulation', 'none']);

    await page.tap('#player-count [aria-label="2 players"]');
    await waitForStatus(page, INSTRUCTIONS_PROMPT);
    assert.equal(await page.locator('#any-key').textContent(), 'Play');
    await page.tap('#any-key');
    await waitForStatus(page, FIRST_PROMPT);
    assert.deepEqual(await assertControlsFit(page), ['Roll', 'Quit', 'Mute', 'Volume', 'Full screen', 'Share this game', 'New game']);
    assertTurnChime(await page.evaluate(() => window.audioLog));
    // The rest by the large button and by taps on the picture, in turn.
    for (let i = 1; i < keys; i++) await page.tap(i % 2 ? '#any-key' : '#screen');
    await page.waitForFunction(() => document.body?.dataset.keyWait === 'win'
        && document.body?.dataset.wait === 'key', null, { timeout: 150000 });
    assert.match(await statusText(page), WON);
    t.diagnostic(`${keys + 1} taps to the win`);
    const diff = differingPixels(await canvasPixels(page), headlessSnapshot(`2${' '.repeat(keys)}`, seconds));
    assert.equal(diff.count, 0, `pixels differ from the headless game at ${diff.where.join(', ')}`);
    assertWinFanfare(await page.evaluate(() => window.audioLog));
    await page.tap('#screen');
    await waitForState(page, 'ended');
    assert.equal(await page.locator('#text-screen').textContent(), FAREWELL);
    assert.equal(await page.locator('#play-again').isVisible(), true);
    await assertCleanRun(run);
    await run.context.close();
});

// A game controller behind a stubbed navigator.getGamepads, in the standard
// mapping; the test connects it and holds its buttons (window.stubPad).
// connect() resolves two frames later, once the page has seen the pad with
// no button down: a button already down when a pad is first seen is no press.
function stubGamepad() {
    const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
    const pad = { id: 'Stub pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard',
        buttons, axes: [0, 0, 0, 0], timestamp: 0 };
    let connected = false;
    Object.defineProperty(navigator, 'getGamepads', { configurable: true, value: () => [connected ? pad : null] });
    const set = (i, down) => { buttons[i] = { pressed: down, touched: down, value: down ? 1 : 0 }; };
    window.stubPad = {
        connect() {
            connected = true;
            window.dispatchEvent(new Event('gamepadconnected'));
            return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
        },
        press: (i) => set(i, true),
        release: (i) => set(i, false),
    };
}

const keyWaitNumber = (page) => page.evaluate(() => Number(document.body.dataset.keyWaitNumber));

// Lets a button go and waits two frames: the page has seen it up, so the
// next press is a press.
const releaseSeen = (page, button) => page.evaluate((b) => {
    window.stubPad.release(b);
    return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
}, button);

// Presses a button for two frames, so that the page sees it down, then lets
// it go as releaseSeen does.
const padTap = (page, button) => page.evaluate((b) => {
    const frames = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    window.stubPad.press(b);
    return frames().then(() => { window.stubPad.release(b); return frames(); });
}, button);

// Holds a button until the key wait after it has begun (or the game ended).
async function padAnswer(page, button) {
    const before = await keyWaitNumber(page);
    await page.evaluate((b) => window.stubPad.press(b), button);
    await page.waitForFunction((n) => Number(document.body?.dataset.keyWaitNumber) > n
        || document.body?.dataset.state === 'ended', before);
    await releaseSeen(page, button);
}

test('a whole game by a game controller: A, B and X at the title, A for every key wait, Back asks before it quits', { timeout: 180000 }, async (t) => {
    const seconds = 1700000004;
    const keys = keysToTheWin('2', seconds);
    const run = await openGame({ init: stubGamepad, seconds });
    const { page } = run;
    await waitForState(page, 'ready');
    await page.click('#screen');  // the start gesture: sound may play
    const padLabels = () => page.evaluate(() => [...document.querySelectorAll('#controls button')]
        .filter((b) => !b.hidden).map((b) => getComputedStyle(b, '::after').content));
    assert.ok((await padLabels()).every((label) => label === 'none'), 'no controller, no button names');
    await page.evaluate(() => window.stubPad.connect());
    await page.waitForFunction(() => document.body?.dataset.pads === '1');
    assert.deepEqual((await padLabels()).slice(0, 3).map((c) => c.split(' / ')[0]), ['"A"', '"B"', '"X"'],
        'the title shows which button is which');

    const answer = (button) => padAnswer(page, button);
    async function tapStaying(button) {  // a press that must leave the key wait as it is
        const before = await keyWaitNumber(page);
        const kind = await keyWait(page);
        await padTap(page, button);  // seen by the page's polls, down and up
        assert.deepEqual(await standsAt(page, before), [kind, before], `button ${button} answered a key wait`);
    }

    await tapStaying(8);  // Back: q is an ordinary key at the title, no Quit there
    assert.equal(await page.evaluate(() => document.getElementById('quit-ask').open), false);
    await answer(0);      // A: 2 players
    assert.equal(await keyWait(page), 'instructions');
    await waitForStatus(page, INSTRUCTIONS_PROMPT);
    await tapStaying(8);  // nor at the instructions
    await answer(0);
    await waitForStatus(page, FIRST_PROMPT);
    assert.equal(await page.locator('#any-key').textContent(), 'Roll');

    // Back asks; B keeps playing.
    await page.evaluate(() => window.stubPad.press(8));
    await page.waitForFunction(() => document.getElementById('quit-ask').open);
    await releaseSeen(page, 8);
    await page.evaluate(() => window.stubPad.press(1));
    await page.waitForFunction(() => !document.getElementById('quit-ask').open);
    await releaseSeen(page, 1);
    assert.equal(await statusText(page), FIRST_PROMPT, 'keeping on plays on');

    for (let i = 1; i < keys; i++) await answer(0);
    await page.waitForFunction(() => document.body?.dataset.keyWait === 'win' && document.body?.dataset.wait === 'key');
    assert.match(await statusText(page), WON);
    const diff = differingPixels(await canvasPixels(page), headlessSnapshot(`2${' '.repeat(keys)}`, seconds));
    assert.equal(diff.count, 0, `pixels differ from the headless game at ${diff.where.join(', ')}`);
    t.diagnostic(`${keys + 1} presses of A after the title`);
    await answer(0);
    await waitForState(page, 'ended');
    assert.equal(await page.locator('#text-screen').textContent(), FAREWELL);
    await assertCleanRun(run);
    await run.context.close();
});

// While a question is open the controller answers it and nothing else, as
// the keyboard does with its focus there: no button reaches the game (at a
// roll, A would roll and Back would ask to quit on top of it). Once the
// question closes, the controller plays on.
test('a game controller answers the open question, New game\'s or Quit\'s, and no button reaches the game', { timeout: 120000 }, async () => {
    const { a, b, back, left, right } = BUTTONS;
    const run = await openGame({ init: stubGamepad });
    const { page } = run;
    const opened = () => page.evaluate(() => [...document.querySelectorAll('dialog[open]')].map((d) => d.id));
    const ask = {
        'new-ask': () => page.click('#new-game'),  // the game is unfinished: it asks first
        'quit-ask': async () => {
            await page.evaluate((button) => window.stubPad.press(button), back);
            await page.waitForFunction(() => document.getElementById('quit-ask').open);
            await releaseSeen(page, back);
        },
    };
    // Presses the buttons in turn with the question open, then waits until
    // it has closed, another has opened or the game has taken a key.
    async function pressIn(question, buttons) {
        const number = await keyWaitNumber(page);
        for (const button of buttons) await padTap(page, button);
        await page.waitForFunction(([id, n]) => {
            const open = [...document.querySelectorAll('dialog[open]')].map((d) => d.id);
            const { wait, keyWaitNumber } = document.body?.dataset ?? {};
            return open.join() !== id || wait !== 'key' || keyWaitNumber !== String(n);
        }, [question, number]);
    }
    async function toTheFirstRoll() {
        await waitForState(page, 'ready');
        await page.click('#screen');  // the start gesture
        await page.evaluate(() => window.stubPad.connect());
        await page.waitForFunction(() => document.body?.dataset.pads === '1');
        await padAnswer(page, a);  // 2 players
        await padAnswer(page, a);  // the instructions
        await waitForStatus(page, FIRST_PROMPT);
        await page.waitForFunction(() => document.body?.dataset.wait === 'key');
    }
    await toTheFirstRoll();
    const roll = await keyWaitNumber(page);
    const keepPlaying = [
        ['new-ask', [a], 'A presses Keep playing, which has the focus'],
        ['new-ask', [b], 'B closes it'],
        ['new-ask', [back], 'Back closes it, and asks nothing more'],
        ['new-ask', [right, right, a], 'the D-pad goes round the answers'],
        ['quit-ask', [a], 'A presses Keep playing'],
        ['quit-ask', [left, left, b], 'B closes it after the D-pad'],
    ];
    for (const [question, buttons, what] of keepPlaying) {
        await ask[question]();
        assert.deepEqual(await opened(), [question]);
        assert.equal(await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle), 'solid',
            `${question}: the answer A presses is marked`);
        await pressIn(question, buttons);
        assert.deepEqual(await opened(), [], `${question}: ${what}`);
        assert.equal(await page.evaluate(() => document.body.dataset.wait), 'key',
            `${question}: ${what}: a button reached the game`);
        assert.equal(await keyWaitNumber(page), roll, `${question}: ${what}: the game went on`);
        assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the game has the keyboard');
    }
    assert.equal(await statusText(page), FIRST_PROMPT);
    await padAnswer(page, a);  // closed, the controller plays on
    await waitForStatus(page, ROLLED);

    // Left and A start a new game; in it, Back asks and Right and A end it.
    await ask['new-ask']();
    await padTap(page, left);
    await page.evaluate((button) => window.stubPad.press(button), a);
    await page.waitForFunction(() => document.body?.dataset.keyWait === 'title'
        && document.body?.dataset.keyWaitNumber === '0');
    await toTheFirstRoll();
    await ask['quit-ask']();
    await pressIn('quit-ask', [right, a]);
    await waitForState(page, 'ended');
    assert.equal(await page.locator('#text-screen').textContent(), FAREWELL);
    await assertCleanRun(run);
    await run.context.close();
});

test('Quit asks in the page before it ends the game', { timeout: 60000 }, async () => {
    const run = await openGame({ device: PHONE });
    const { page } = run;
    await waitForState(page, 'ready');
    await page.tap('#player-count [aria-label="3 players"]');
    await page.tap('#any-key');
    await waitForStatus(page, FIRST_PROMPT);
    await page.tap('#quit');
    assert.equal(await page.locator('#quit-ask').isVisible(), true);
    await page.tap('#quit-no');
    assert.equal(await page.locator('#quit-ask').isVisible(), false);
    assert.deepEqual(await standsAt(page, 2), ['roll', 2], 'keeping on plays on');
    assert.equal(await statusText(page), FIRST_PROMPT);
    await page.tap('#quit');
    await page.tap('#quit-yes');
    await waitForState(page, 'ended');
    assert.equal(await page.locator('#text-screen').textContent(), FAREWELL);
    await assertCleanRun(run);
    await run.context.close();
});

test('the key that starts the page and keys made while it loads reach the game in order', { timeout: 60000 }, async (t) => {
    // The program's files (or also the page's modules) are held back, so
    // the page is still loading.
    const hold = (files) => async (page) => {
        let release;
        const held = new Promise((resolve) => { release = resolve; });
        await page.route(files, async (route) => { await held; await route.continue(); });
        page.release = release;
    };
    const program = /quillmarsh\.(js|wasm)$/;
    const modules = /(quillmarsh\.(js|wasm)|\.mjs)$/;
    const cases = [
        ['ready', async (page) => { await waitForState(page, 'ready'); await page.keyboard.press('2'); await page.keyboard.press('Enter'); }],
        ['loading', async (page) => {
            await waitForState(page, 'loading');
            await page.click('#screen');
            await page.keyboard.press('3');
            await page.keyboard.press('Space');
            assert.equal(await pageState(page), 'loading');
            page.release();
        }],
        ['before the page\'s modules run', async (page) => {
            await page.waitForFunction(() => typeof window.quillEarlyEvents === 'function');
            await page.click('#screen');
            await page.keyboard.press('4');
            await page.keyboard.press('Enter');
            assert.equal(await pageState(page), undefined);
            page.release();
        }],
        ['a player button before the page\'s modules run', async (page) => {
            await page.waitForFunction(() => typeof window.quillEarlyEvents === 'function');
            await page.click('button[data-key="51"]');
            await page.keyboard.press('Enter');
            assert.equal(await pageState(page), undefined);
            page.release();
        }],
    ];
    for (const [when, act] of cases) {
        await t.test(when, async () => {
            const early = when.includes('before');
            const run = await openGame({ init: logAudio, beforeLoad: hold(early ? modules : program), waitUntil: early ? 'commit' : 'load' });
            const { page } = run;
            if (when === 'ready') page.release();
            await act(page);
            await waitForStatus(page, FIRST_PROMPT);
            assert.equal(await pageState(page), 'playing');
            assertTurnChime(await page.evaluate(() => window.audioLog));
            await assertCleanRun(run);
            await run.context.close();
        });
    }
});

test('Tab, Shift+Tab, F5, F12 and Ctrl keys stay the browser\'s; no key is lost after a page button', { timeout: 60000 }, async () => {
    const run = await openGame();
    const { page } = run;
    await waitForState(page, 'ready');
    await page.keyboard.press('4');
    await page.keyboard.press('Enter');
    await waitForStatus(page, FIRST_PROMPT);
    await page.evaluate(logKeys);
    for (const key of ['Tab', 'Shift+Tab', 'F5', 'F12', 'Control+f']) await page.keyboard.press(key);
    assert.deepEqual(await standsAt(page, 2), ['roll', 2], 'none of them rolled the die');
    assert.equal(await statusText(page), FIRST_PROMPT);
    assert.deepEqual(await page.evaluate(() => window.keyLog),
        [['Tab', false], ['Shift', false], ['Tab', false], ['F5', false], ['F12', false], ['Control', false], ['f', false]]);
    assert.notEqual(await page.evaluate(() => document.activeElement.id), 'screen', 'Tab moved the focus');

    // Focus left on a page button: a key is still the game's.
    await page.focus('#mute');
    await page.keyboard.press('x');
    await waitForStatus(page, ROLLED);
    assert.equal(await page.locator('#mute').getAttribute('aria-pressed'), 'false');
    await assertCleanRun(run);
    await run.context.close();
});

// The picture's size and place on the device's pixels.
async function pictureOnDevice(page) {
    return page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const r = canvas.getBoundingClientRect();
        const ratio = devicePixelRatio;
        return { mode: canvas.dataset.scale, drawn: canvas.width / 640, ratio,
            left: r.left * ratio, top: r.top * ratio, width: r.width * ratio, height: r.height * ratio };
    });
}

test('even pixels: whole multiples where they fit well, otherwise a sharp scale, on whole device pixels', { timeout: 120000 }, async (t) => {
    // [viewport, device pixel ratio, how the picture is scaled, device pixels per source pixel]
    const cases = [
        [1280, 720, 1, 'sharp', 1.5], [1280, 720, 2, 'whole', 3],
        [800, 600, 1, 'whole', 1], [800, 600, 2, 'whole', 2],
        [1920, 1080, 1, 'whole', 2], [1920, 1080, 2, 'whole', 4],
    ];
    for (const [width, height, ratio, mode, scale] of cases) {
        await t.test(`${width} x ${height} at ${ratio}`, async () => {
            const run = await openGame({ device: { viewport: { width, height }, deviceScaleFactor: ratio } });
            const { page } = run;
            await waitForState(page, 'ready');
            const at = await pictureOnDevice(page);
            assert.equal(at.mode, mode);
            assert.deepEqual([at.width, at.height].map((v) => Math.round(v * 1000) / 1000), [640 * scale, 480 * scale]);
            assert.ok(Number.isInteger(Math.round(at.left * 1000) / 1000) && Number.isInteger(Math.round(at.top * 1000) / 1000),
                `the picture sits at (${at.left}, ${at.top}) device pixels`);
            assert.equal(at.drawn, mode === 'whole' ? 1 : Math.ceil(scale), 'drawn at the next whole number');
            if (mode === 'whole') {
                await page.click('#screen');  // takes the start hint away
                // The screenshot in device pixels: each source pixel a square of scale x scale.
                const shot = readPng(await page.screenshot({ clip: { x: at.left / ratio, y: at.top / ratio, width: at.width / ratio, height: at.height / ratio } }));
                const source = await canvasPixels(page);
                let uneven = 0;
                for (let y = 0; y < shot.height; y++) {
                    for (let x = 0; x < shot.width; x++) {
                        if (shot.pixels[y * shot.width + x] !== source[Math.floor(y / scale) * 640 + Math.floor(x / scale)]) uneven++;
                    }
                }
                assert.deepEqual([shot.width, shot.height, uneven], [640 * scale, 480 * scale, 0]);
            }
            await assertCleanRun(run);
            await run.context.close();
        });
    }
});

test('installable and offline from a sub-path: manifest and icons, a reload without the network shows the title', { timeout: 60000 }, async () => {
    const site = await serve(webDir, { prefix: '/games/quillmarsh/' });
    try {
        const run = await openGame({ site });
        const { page, context } = run;
        await waitForState(page, 'ready');
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
        const manifest = await page.evaluate(async () => {
            const link = document.querySelector('link[rel="manifest"]');
            const data = await (await fetch(link.href)).json();
            const sizes = [];
            for (const icon of data.icons) {
                const image = new Image();
                image.src = new URL(icon.src, link.href);
                await image.decode();
                sizes.push(`${icon.purpose} ${image.naturalWidth}x${image.naturalHeight} ${icon.sizes}`);
            }
            return { start: new URL(data.start_url, link.href).pathname, sizes };
        });
        assert.deepEqual(manifest, { start: '/games/quillmarsh/', sizes: [
            'any 192x192 192x192', 'any 512x512 512x512', 'maskable 192x192 192x192', 'maskable 512x512 512x512'] });

        site.setOnline(false);
        await context.setOffline(true);
        await page.reload();
        await waitForState(page, 'ready');
        assert.equal(await statusText(page), TITLE_QUESTION);
        assert.ok(await page.evaluate(() => performance.getEntriesByName('quillmarsh:first-frame').length === 1));
        await page.keyboard.press('2');
        await waitForStatus(page, INSTRUCTIONS_PROMPT);
        const outside = run.requests.filter((url) => !new URL(url).pathname.startsWith('/games/quillmarsh/'));
        assert.deepEqual(outside, [], 'requests outside the sub-path');
        await assertCleanRun(run);
        await context.close();
    } finally {
        site.close();
    }
});

test('the Content-Security-Policy is in force: an inline script is refused', { timeout: 30000 }, async () => {
    const run = await openGame();
    const { page } = run;
    await waitForState(page, 'ready');
    const ran = await page.evaluate(async () => {
        window.inlineRan = false;
        const script = document.createElement('script');
        script.textContent = 'window.inlineRan = true';
        document.head.append(script);
        await new Promise((resolve) => setTimeout(resolve, 100));
        const seen = window.violations.splice(0);
        return [window.inlineRan, seen.map((v) => v.split(' ')[0])];
    });
    assert.deepEqual(ran, [false, ['script-src-elem']]);
    run.problems.splice(0);  // the refusal's own console message
    await assertCleanRun(run);
    await run.context.close();
});

test('where an element cannot go full screen, the stage fills the window, controls and all', { timeout: 30000 }, async () => {
    const run = await openGame({
        device: PHONE,
        init: () => {
            delete Element.prototype.requestFullscreen;
            Object.defineProperty(Document.prototype, 'fullscreenEnabled', { get: () => false });
        },
    });
    const { page } = run;
    await waitForState(page, 'ready');
    await page.tap('#full-screen');
    const filled = await page.evaluate(() => {
        const r = document.getElementById('stage').getBoundingClientRect();
        return [document.body.classList.contains('filled'), r.left, r.top, r.width, r.height];
    });
    assert.deepEqual(filled, [true, 0, 0, 390, 844]);
    assert.equal(await page.locator('#full-screen').getAttribute('aria-pressed'), 'true');
    await page.tap('#full-screen');
    assert.equal(await page.evaluate(() => document.body.classList.contains('filled')), false);
    await assertCleanRun(run);
    await run.context.close();
});

test('a new build is taken up: its worker replaces the old cache, and the next visit is the new page', { timeout: 60000 }, async () => {
    const copy = mkdtempSync(join(tmpdir(), 'quill-site-'));
    cpSync(webDir, copy, { recursive: true });
    const site = await serve(copy);
    try {
        const run = await openGame({ site });
        const { page } = run;
        await waitForState(page, 'ready');
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
        const oldCaches = await page.evaluate(() => caches.keys());

        // The next build: a changed page, and so a worker with a new version.
        const later = new Date(Date.now() + 60000);
        const rewrite = (name, change) => {
            writeFileSync(join(copy, name), change(readFileSync(join(copy, name), 'utf8')));
            utimesSync(join(copy, name), later, later);
        };
        rewrite('index.html', (html) => html.replace('<title>Quillmarsh Race</title>', '<title>Quillmarsh Race, rebuilt</title>'));
        const newPage = `sha256-${createHash('sha256').update(readFileSync(join(copy, 'index.html'))).digest('base64')}`;
        rewrite('sw.js', (sw) => sw.replace(/VERSION\s*=\s*(["'])[^"']*\1/, 'VERSION="rebuilt"')
            .replace(/(["'])\.\/\1\s*:\s*(["'])sha256-[^"']*\2/, `"./":"${newPage}"`));

        await page.reload();  // still the old build, from the cache; the new worker installs
        const cacheNames = () => page.evaluate(async () => (await caches.keys()).join());
        for (let tries = 0; (await cacheNames()) !== `quillmarsh ${site.url} rebuilt`; tries++) {
            assert.ok(tries < 100, 'the new worker did not replace the old cache');
            await page.waitForTimeout(100);
        }
        await page.reload();
        assert.equal(await page.title(), 'Quillmarsh Race, rebuilt');
        await waitForState(page, 'ready');
        assert.equal(oldCaches.length, 1);
        assert.notEqual(oldCaches[0], `quillmarsh ${site.url} rebuilt`);
        await assertCleanRun(run);
        await run.context.close();
    } finally {
        site.close();
        rmSync(copy, { recursive: true, force: true });
    }
});
