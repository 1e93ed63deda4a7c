// Every game kept in the page's storage, in headless Chromium: a game comes
// back as it was after a reload, a tab closed and opened again, and an
// offline reload; a reload the moment after a key keeps that key; the
// screen reader's status line comes back with the game; two tabs keep two
// games; storage refused plays on and says so once; a shared #replay= link
// plays the game to its farewell, on a phone too, goes to the clipboard
// where the browser cannot share it, and is shown to copy where neither
// can. Each compares the canvas before and after.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { TEXTS } from './texts.mjs';
import { atKeyWait, canvas, journalLink, keyWaitOf, open as openPage, press, shown, toFirstMove,
    underServiceWorker } from './records_page.mjs';
import { launchChromium } from './browser.mjs';
import { siteAndBrowser } from './site_and_browser.mjs';

const webDir = process.env.QUILL_WEB_DIR;
if (!webDir) throw new Error('QUILL_WEB_DIR is not set (CTest sets it)');
const shots = process.env.QUILL_SCREENSHOTS;  // where the phone pictures go, if set
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const FAREWELL = TEXTS.farewell;

const started = siteAndBrowser(webDir);

const open = (context, url = started.server.url) => openPage(context, url);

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

test('Play again after a game resumed and ended is a new game at the title', async () => {
    const context = await started.browser.newContext();
    const page = await open(context);
    await atKeyWait(page, 'title');
    const title = await canvas(page);
    await toFirstMove(page);
    await page.reload();
    await atKeyWait(page, 'move', 3);
    await page.keyboard.press('q');
    await page.waitForFunction(() => document.body?.dataset.state === 'ended', null, { timeout: 60000 });
    await page.click('#play-again');
    await page.waitForFunction(() => document.body?.dataset.wait === 'key', null, { timeout: 60000 });
    assert.deepEqual(await keyWaitOf(page), ['title', 0]);
    assert.equal(await canvas(page), title);
    assert.deepEqual(page.problems, []);
    await context.close();
});

test('a tab closed and opened again goes on with its game', async () => {
    const context = await started.browser.newContext();
    let page = await open(context);
    await toFirstMove(page);
    await press(page, 'm');
    const before = await canvas(page);
    const [kind, number] = await keyWaitOf(page);
    await page.close();
    page = await open(context);
    await atKeyWait(page, kind, number);
    assert.equal(await canvas(page), before);
    await context.close();
});

test('offline, a reload still comes back to the game', async () => {
    const context = await started.browser.newContext();
    const page = await open(context);
    await underServiceWorker(page);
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

// A reload while the game still plays out the key it took, and the keys
// typed after it, before its next key wait keeps its journal: the game
// comes back with every key answered, on the screen a game never reloaded
// shows. Both games run on the same clock, so they are the same game.
const SECONDS = 1_800_000_000;
async function onTheClock(page) {
    await page.clock.setFixedTime(new Date(SECONDS * 1000));
    return page;
}

// Reloads from within the page the moment the program sleeps for its time.
const reloadOnSleep = () => {
    const observer = new MutationObserver(() => {
        if (document.body.dataset.wait !== 'time') return;
        observer.disconnect();
        location.reload();
    });
    observer.observe(document.body, { attributeFilter: ['data-wait'] });
};

test('a reload right after a key, or with keys typed ahead, keeps them all', { timeout: 120000 }, async (t) => {
    const reference = await started.browser.newContext();
    const played = await onTheClock(await reference.newPage());
    await played.goto(started.server.url);
    await toFirstMove(played);
    const screens = {};
    for (const number of [4, 5]) {
        await press(played, 'm');
        screens[number] = [await keyWaitOf(played), await canvas(played)];
    }
    await reference.close();

    const cases = [
        ['the moment the key is taken', 4, async (page) => {
            await page.keyboard.press('m');
            await page.reload();
        }],
        ['the moment the program first sleeps after it', 4, async (page) => {
            await page.evaluate(reloadOnSleep);
            await Promise.all([page.waitForEvent('load'), page.keyboard.press('m')]);
        }],
        ['with the key held down, repeating', 5, async (page) => {
            await page.keyboard.down('m');
            await page.keyboard.down('m');  // the keyboard's repeat
            await page.reload();
            await page.keyboard.up('m');
        }],
        ['with a key typed ahead', 5, async (page) => {
            await page.keyboard.press('m');
            await page.keyboard.press('m');
            await page.reload();
        }],
    ];
    for (const [name, number, reload] of cases) {
        await t.test(name, async () => {
            const context = await started.browser.newContext();
            const page = await onTheClock(await context.newPage());
            const problems = [];
            page.on('pageerror', (error) => problems.push(error.message));
            await page.goto(started.server.url);
            await toFirstMove(page);
            await reload(page);
            // The keys kept are handed over at once: the first key wait
            // the page stands at is the one after them.
            await page.waitForFunction(() => document.body?.dataset.wait === 'key', null, { timeout: 60000 });
            const [wait, screen] = screens[number];
            assert.deepEqual(await keyWaitOf(page), wait);
            assert.equal(await canvas(page), screen);
            assert.deepEqual(problems, []);
            await context.close();
        });
    }
});

test('after a resume the screen reader\'s status line says at once what it said before', { timeout: 60000 }, async () => {
    const context = await started.browser.newContext();
    const page = await open(context);
    assert.equal(await page.locator('#screen').getAttribute('aria-describedby'), 'status');
    await atKeyWait(page, 'title');
    await press(page, '2');
    const status = () => page.locator('#status').textContent();
    for (let n = 1; n <= 6; ++n) {
        const [kind, number] = await keyWaitOf(page);
        const said = await status();
        assert.notEqual(said, '');
        await page.reload();
        await atKeyWait(page, kind, number);
        assert.equal(await status(), said, `after a reload at ${kind} ${number}`);
        await press(page, ' ');
    }
    assert.deepEqual(page.problems, []);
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
        await page.waitForFunction((m) => Number(document.body?.dataset.keyWaitNumber) === m + 1
            && document.body?.dataset.wait === 'key', n, { timeout: 60000 });
    }
    const [kind, number] = await keyWaitOf(page);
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
    await watcher.waitForFunction(() => document.body?.dataset.keyWaitNumber === '1', null, { timeout: 60000 });
    if (shots) await watcher.screenshot({ path: join(shots, 'phone-replay.png') });
    assert.equal(await shown(watcher, 'replay-badge'), true);
    for (const hidden of ['player-count', 'any-key', 'share', 'play-again']) {
        assert.equal(await shown(watcher, hidden), false, `${hidden} in a replay`);
    }
    assert.equal(await shown(watcher, 'new-game'), true);
    await watcher.waitForFunction(() => document.body?.dataset.state === 'ended', null, { timeout: 60000 });
    assert.equal(await watcher.locator('#text-screen').textContent(), FAREWELL);
    assert.equal(await canvas(watcher), before, 'the replay left the screen of its last key wait');
    assert.deepEqual(watcher.problems, []);
    await context.close();
});

// Where the browser has no Web Share API (desktop Chromium on Linux, say)
// or its share sheet cannot open, the link goes to the clipboard and the
// page says so. The clipboard is the browser's own, read back through its
// permission.
const FALLBACKS = [
    { name: 'no Web Share API', share: 'absent',
        note: 'Link copied: paste it to share this game.' },
    { name: 'a share sheet that cannot open', share: 'failing',
        note: 'Link copied: paste it to share this game.' },
];

// The browser's clipboard, written or read by a page of the site in a
// context of its own (the clipboard is the browser's, not a context's).
async function clipboard(text) {
    const context = await started.browser.newContext();
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(started.server.url).origin });
    const page = await context.newPage();
    await page.goto(new URL('icons/quillmarsh-192.png', started.server.url).href);
    const held = await page.evaluate((t) => (t === undefined ? navigator.clipboard.readText()
        : navigator.clipboard.writeText(t)), text);
    await context.close();
    return held;
}

for (const fallback of FALLBACKS) {
    test(`"Share this game" with ${fallback.name}`, async () => {
        const context = await started.browser.newContext();
        await context.addInitScript((share) => {
            if (share === 'absent') {
                delete Navigator.prototype.share;
                delete Navigator.prototype.canShare;
            } else {
                Navigator.prototype.share = async () => { throw new DOMException('no share sheet', 'NotAllowedError'); };
            }
        }, fallback.share);
        const page = await open(context);
        assert.equal(await page.evaluate(() => navigator.share === undefined), fallback.share === 'absent');
        await toFirstMove(page);
        await press(page, 'm');
        const before = await canvas(page);
        await clipboard('nothing shared yet');
        await page.click('#share');
        await page.waitForFunction(() => !document.getElementById('page-note').hidden, null, { timeout: 10000 });
        assert.equal(await page.locator('#page-note').textContent(), fallback.note);
        assert.equal(await shown(page, 'page-note'), true);
        const copied = await clipboard();
        assert.equal(copied, `${started.server.url}#replay=${await journalLink(page)}`);
        // The copied link is this game: watched, it ends on the same screen.
        const watcher = await open(context, copied);
        await watcher.waitForFunction(() => document.body?.dataset.state === 'ended', null, { timeout: 60000 });
        assert.equal(await canvas(watcher), before);
        assert.deepEqual(watcher.problems, []);
        await press(page, ' ');  // the keyboard is the game's again
        assert.deepEqual(page.problems, []);
        await context.close();
    });
}

// A site on plain http (no secure context) has neither the Web Share API
// nor the clipboard: the page says so and shows the link to copy by hand.
// The browser reaches the loopback server under a name of its own.
test('"Share this game" where neither sharing nor the clipboard can: the link shown to copy', { timeout: 60000 }, async () => {
    const browser = await launchChromium({ args: ['--host-resolver-rules=MAP quillmarsh.test 127.0.0.1'] });
    try {
        const site = started.server.url.replace('127.0.0.1', 'quillmarsh.test');
        const context = await browser.newContext();
        const page = await open(context, site);
        assert.deepEqual(await page.evaluate(() => [isSecureContext, 'share' in navigator, 'clipboard' in navigator]),
            [false, false, false]);
        assert.equal(await shown(page, 'share-link'), false);
        await toFirstMove(page);
        await press(page, 'm');
        const before = await canvas(page);
        await page.click('#share');
        await page.waitForFunction(() => !document.getElementById('page-note').hidden, null, { timeout: 10000 });
        assert.equal(await page.locator('#page-note').textContent(),
            'This browser could not share or copy the link: copy it from here.');
        assert.equal(await shown(page, 'share-link'), true);
        const link = await page.locator('#share-link').inputValue();
        assert.equal(link, `${site}#replay=${await journalLink(page)}`);
        await page.click('#share-link');
        assert.deepEqual(await page.evaluate(() => {
            const field = document.getElementById('share-link');
            return [field.selectionStart, field.selectionEnd, field.readOnly];
        }), [0, link.length, true], 'the whole link selected, to copy');
        // The link shown is this game: watched, it ends on the same screen.
        const watcher = await open(context, link);
        await watcher.waitForFunction(() => document.body?.dataset.state === 'ended', null, { timeout: 60000 });
        assert.equal(await canvas(watcher), before);
        assert.deepEqual([...page.problems, ...watcher.problems], []);
    } finally {
        await browser.close();
    }
});

test('"New game" asks while a game is unfinished, then starts at the title; Stop ends a replay', async () => {
    const context = await started.browser.newContext();
    const page = await open(context);
    await atKeyWait(page, 'title');
    const title = await canvas(page);
    await toFirstMove(page);
    const link = await journalLink(page);
    await page.click('#new-game');
    assert.equal(await page.locator('#new-ask').isVisible(), true, 'no question while a game is unfinished');
    await page.click('#new-no');
    await atKeyWait(page, 'move', 3);  // kept playing
    await page.click('#new-game');
    await page.click('#new-yes');
    await atKeyWait(page, 'title', 0);
    assert.equal(await canvas(page), title);

    const watcher = await open(context, `${started.server.url}#replay=${link}`);
    await watcher.waitForFunction(() => document.body?.dataset.keyWaitNumber === '1', null, { timeout: 60000 });
    await watcher.click('#stop');
    await watcher.waitForFunction(() => document.body?.dataset.state === 'ended', null, { timeout: 10000 });
    assert.equal(await watcher.locator('#text-screen').textContent(), FAREWELL);
    assert.equal(await shown(watcher, 'new-game'), true);
    assert.equal(await shown(watcher, 'play-again'), false);
    assert.deepEqual([...page.problems, ...watcher.problems], []);
    await context.close();
});
