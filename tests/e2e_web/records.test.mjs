// Every game kept in the page's storage, in headless Chromium: a game comes
// back as it was after a reload, a tab closed and opened again, and an
// offline reload; two tabs keep two games; storage refused plays on and
// says so once; a shared #replay= link plays the game to its farewell, on a
// phone too. Each compares the canvas before and after.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { TEXTS } from './texts.mjs';
import { siteAndBrowser } from './site_and_browser.mjs';

const webDir = process.env.QUILL_WEB_DIR;
if (!webDir) throw new Error('QUILL_WEB_DIR is not set (CTest sets it)');
const shots = process.env.QUILL_SCREENSHOTS;  // where the phone pictures go, if set
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const FAREWELL = TEXTS.farewell;

const started = siteAndBrowser(webDir);

async function open(context, url = started.server.url) {
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('console', (m) => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
    page.problems = problems;
    await page.goto(url);
    return page;
}

// Waits until the program blocks at a key wait of this kind (and number).
async function atKeyWait(page, kind, number) {
    await page.waitForFunction(([k, n]) => document.body.dataset.keyWait === k
        && (n === undefined || document.body.dataset.keyWaitNumber === String(n))
        && document.body.dataset.wait === 'key', [kind, number], { timeout: 60000 });
}

// The SHA-256 of the canvas's 640 x 480 source pixels.
function canvas(page) {
    return page.evaluate(async () => {
        const source = document.createElement('canvas');
        [source.width, source.height] = [640, 480];
        const context = source.getContext('2d');
        context.imageSmoothingEnabled = false;
        context.drawImage(document.getElementById('screen'), 0, 0, 640, 480);
        const sum = await crypto.subtle.digest('SHA-256', context.getImageData(0, 0, 640, 480).data);
        return [...new Uint8Array(sum)].map((b) => b.toString(16).padStart(2, '0')).join('');
    });
}

async function press(page, ...keys) {
    for (const key of keys) {
        const before = await page.evaluate(() => document.body.dataset.keyWaitNumber);
        await page.keyboard.press(key);
        await page.waitForFunction((n) => document.body.dataset.keyWaitNumber !== n
            && document.body.dataset.wait === 'key', before, { timeout: 60000 });
    }
}

// A game of two players at its first move, three key waits in.
async function toFirstMove(page) {
    await atKeyWait(page, 'title');
    await press(page, '2', ' ', 'r');
    await atKeyWait(page, 'move', 3);
}

const shown = (page, id) => page.locator(`#${id}`).isVisible();

test('a reload mid-game shows the same screen at the same key wait, and play goes on', async () => {
    const context = await started.browser.newContext();
    const page = await open(context);
    await toFirstMove(page);
    const before = await canvas(page);
    await page.reload();
    await atKeyWait(page, 'move', 3);
    assert.equal(await canvas(page), before);
    assert.equal(await page.locator('#overlay').isVisible(), false, 'a resumed game needs no start');
    await press(page, 'm');
    assert.notEqual(await canvas(page), before);
    assert.deepEqual(page.problems, []);
    await context.close();
});

test('a tab closed and opened again goes on with its game', async () => {
    const context = await started.browser.newContext();
    let page = await open(context);
    await toFirstMove(page);
    await press(page, 'm');
    const before = await canvas(page);
    const [kind, number] = await page.evaluate(() => [document.body.dataset.keyWait,
        Number(document.body.dataset.keyWaitNumber)]);
    await page.close();
    page = await open(context);
    await atKeyWait(page, kind, number);
    assert.equal(await canvas(page), before);
    await context.close();
});

test('offline, a reload still comes back to the game', async () => {
    const context = await started.browser.newContext();
    const page = await open(context);
    await page.waitForFunction(() => navigator.serviceWorker?.controller !== null, null, { timeout: 30000 })
        .catch(() => page.reload().then(() => page.waitForFunction(() => navigator.serviceWorker.controller !== null)));
    await toFirstMove(page);
    const before = await canvas(page);
    started.server.setOnline(false);
    try {
        await page.reload();
        await atKeyWait(page, 'move', 3);
        assert.equal(await canvas(page), before);
    } finally {
        started.server.setOnline(true);
    }
    await context.close();
});

test('two tabs keep two games, each comes back to its own', async () => {
    const context = await started.browser.newContext();
    const first = await open(context);
    await toFirstMove(first);
    const firstScreen = await canvas(first);
    const second = await open(context);
    await atKeyWait(second, 'title', 0);  // the first tab's game is in play there
    await press(second, '3', ' ');
    await atKeyWait(second, 'roll', 2);
    const secondScreen = await canvas(second);
    assert.notEqual(secondScreen, firstScreen);
    await first.reload();
    await second.reload();
    await atKeyWait(first, 'move', 3);
    await atKeyWait(second, 'roll', 2);
    assert.equal(await canvas(first), firstScreen);
    assert.equal(await canvas(second), secondScreen);
    await context.close();
});

test('storage refused: the game plays on without a journal and says so once', async () => {
    const context = await started.browser.newContext();
    await context.addInitScript(() => {
        Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); };
    });
    const page = await open(context);
    await atKeyWait(page, 'title');
    const title = await canvas(page);
    await press(page, '2', ' ', 'r', 'm');
    const note = await page.locator('#page-note').textContent();
    assert.match(note, /keeps no storage/);
    assert.notEqual(await canvas(page), title);
    await page.reload();
    await atKeyWait(page, 'title', 0);
    assert.equal(await canvas(page), title);
    await context.close();
});

// The link the page shares, with navigator.share standing in for the
// phone's share sheet.
async function sharedLink(page) {
    await page.locator('#share').tap();
    await page.waitForFunction(() => window.sharedData !== undefined);
    return page.evaluate(() => window.sharedData.url);
}

test('on a phone, "Share this game" gives a #replay= link that plays the game to its farewell', async () => {
    const context = await started.browser.newContext(PHONE);
    await context.addInitScript(() => {
        navigator.share = async (data) => { window.sharedData = data; };
    });
    const page = await open(context);
    await atKeyWait(page, 'title');
    await page.locator('#player-count button[data-key="50"]').tap();
    await atKeyWait(page, 'instructions', 1);
    for (let turn = 0; turn < 5; ++turn) {  // the instructions, then two turns
        const n = Number(await page.evaluate(() => document.body.dataset.keyWaitNumber));
        await page.locator('#any-key').tap();
        await page.waitForFunction((m) => Number(document.body.dataset.keyWaitNumber) === m + 1
            && document.body.dataset.wait === 'key', n, { timeout: 60000 });
    }
    const [kind, number] = await page.evaluate(() => [document.body.dataset.keyWait,
        Number(document.body.dataset.keyWaitNumber)]);
    const before = await canvas(page);
    assert.equal(await shown(page, 'share'), true);
    if (shots) {
        mkdirSync(shots, { recursive: true });
        await page.screenshot({ path: join(shots, 'phone-share.png') });
    }
    const url = await sharedLink(page);
    assert.match(url, /#replay=[A-Za-z0-9_-]+$/);
    await page.reload();  // the game itself comes back on the phone
    await atKeyWait(page, kind, number);
    assert.equal(await canvas(page), before);
    if (shots) await page.screenshot({ path: join(shots, 'phone-resumed.png') });

    // Watched from the link: the same screen at the same key wait, only Stop
    // and New game offered, then the farewell once the record has played.
    const watcher = await open(await started.browser.newContext(PHONE), url);
    await watcher.waitForFunction(() => document.body.dataset.keyWaitNumber === '1', null, { timeout: 60000 });
    if (shots) await watcher.screenshot({ path: join(shots, 'phone-replay.png') });
    assert.equal(await shown(watcher, 'replay-badge'), true);
    for (const hidden of ['player-count', 'any-key', 'share', 'play-again']) {
        assert.equal(await shown(watcher, hidden), false, `${hidden} in a replay`);
    }
    assert.equal(await shown(watcher, 'new-game'), true);
    await watcher.waitForFunction(() => document.body.dataset.state === 'ended', null, { timeout: 60000 });
    assert.equal(await watcher.locator('#text-screen').textContent(), FAREWELL);
    assert.equal(await canvas(watcher), before, 'the replay left the screen of its last key wait');
    assert.deepEqual(watcher.problems, []);
    await context.close();
});

test('"New game" asks while a game is unfinished, then starts at the title; Stop ends a replay', async () => {
    const context = await started.browser.newContext();
    const page = await open(context);
    await atKeyWait(page, 'title');
    const title = await canvas(page);
    await toFirstMove(page);
    const link = await page.evaluate(() => JSON.parse(Object.entries(localStorage)
        .find(([key]) => key.startsWith('quillmarsh.journal.'))[1]).link);
    await page.click('#new-game');
    assert.equal(await page.locator('#new-ask').isVisible(), true, 'no question while a game is unfinished');
    await page.click('#new-no');
    await atKeyWait(page, 'move', 3);  // kept playing
    await page.click('#new-game');
    await page.click('#new-yes');
    await atKeyWait(page, 'title', 0);
    assert.equal(await canvas(page), title);

    const watcher = await open(context, `${started.server.url}#replay=${link}`);
    await watcher.waitForFunction(() => document.body.dataset.keyWaitNumber === '1', null, { timeout: 60000 });
    await watcher.click('#stop');
    await watcher.waitForFunction(() => document.body.dataset.state === 'ended', null, { timeout: 10000 });
    assert.equal(await watcher.locator('#text-screen').textContent(), FAREWELL);
    assert.equal(await shown(watcher, 'new-game'), true);
    assert.equal(await shown(watcher, 'play-again'), false);
    assert.deepEqual([...page.problems, ...watcher.problems], []);
    await context.close();
});
