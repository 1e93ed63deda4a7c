// The page's records where they are hostile, in headless Chromium: #replay=
// links and kept journals that are no record the game can play, a browser
// that blocks the site's storage, storage nearly full. A record refused is
// said at once, shows no Replay badge, and the new game that follows plays
// to its own end and comes back after a reload.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { launchPersistentChromium } from './browser.mjs';
import { TEXTS } from './texts.mjs';
import { atKeyWait, canvas, keyWaitOf, open, press, shown, toFirstMove } from './records_page.mjs';
import { siteAndBrowser } from './site_and_browser.mjs';

const webDir = process.env.QUILL_WEB_DIR;
if (!webDir) throw new Error('QUILL_WEB_DIR is not set (CTest sets it)');

const started = siteAndBrowser(webDir);

const KEPT = 'quillmarsh.journal.';
const NO_STORAGE = 'This browser keeps no storage for the game: it plays on, but cannot come back after the page is closed.';
const FOREIGN_LINK = 'This record is damaged: the link has characters no record link has.';
const RESUME = 'The game kept in this browser could not be resumed. ';

// A game of this build to spoil: its record's text and link, from a page
// that played it to its first move.
let real = null;
async function realGame() {
    if (real) return real;
    const context = await started.browser.newContext();
    const page = await open(context, started.server.url);
    await toFirstMove(page);
    real = await page.evaluate((prefix) => JSON.parse(Object.entries(localStorage)
        .find(([key]) => key.startsWith(prefix))[1]), KEPT);
    await context.close();
    return real;
}

// Each case: the address's hash, or the entry kept in storage, and the
// message that must say what is wrong with it.
const half = (text) => text.slice(0, Math.floor(text.length / 2));
const entryOf = (text) => JSON.stringify({ ...real, text });
const CASES = [
    { name: 'an empty link', hash: () => '#replay=', message: 'This record is cut short: its end is missing.' },
    { name: 'a link of a lone %', hash: () => '#replay=%', message: FOREIGN_LINK },
    { name: 'a link with a broken % escape', hash: () => '#replay=%E0%A4%A', message: FOREIGN_LINK },
    { name: 'a link of 1 MB', hash: () => `#replay=${real.link}${'A'.repeat(1 << 20)}`, message: "This record is damaged: it is longer than any game's record (1048576 bytes at most)." },
    { name: 'a garbled link', hash: () => '#replay=Zm9vYmFy!!', message: FOREIGN_LINK },
    { name: 'a link cut short', hash: () => `#replay=${half(real.link)}`, message: 'This record is cut short: its end is missing.' },
    { name: 'a link of markup', hash: () => `#replay=${encodeURIComponent('<img src=x id=injected onerror=alert(1)>')}`, message: FOREIGN_LINK },
    { name: 'a link with #foo after it', hash: () => `#replay=${real.link}#foo`, message: FOREIGN_LINK },
    { name: 'a link with &x=1 after it', hash: () => `#replay=${real.link}&x=1`, message: FOREIGN_LINK },
    // U+0100 more than a letter of the link: its low byte is that letter.
    { name: 'a link with a letter beyond ASCII', hash: () => `#replay=${real.link.slice(0, -1)}${String.fromCharCode(0x100 + real.link.charCodeAt(real.link.length - 1))}`,
        message: FOREIGN_LINK },
    { name: 'a kept journal of garbage', entry: () => entryOf('garbage'), message: `${RESUME}This is not a Quillmarsh Race record.` },
    { name: 'a kept journal cut short', entry: () => entryOf(half(real.text)), message: `${RESUME}This record is cut short: its end is missing.` },
    { name: 'a kept journal of a newer version', entry: () => entryOf(real.text.replace(/^quillmarsh record \d+/, 'quillmarsh record 99')),
        message: `${RESUME}This record was made by a newer Quillmarsh Race (record version 99); this one reads version 1.` },
    { name: 'a kept journal with CRLF line ends', entry: () => entryOf(real.text.replace(/\n/g, '\r\n')), message: `${RESUME}This record is damaged: line 1 names no version.` },
    { name: 'a kept entry that is no JSON', entry: () => '{"text": "quillmarsh record 1', message:
        'A game kept in this browser could not be read: its entry in the site\'s storage is damaged, and has been dropped.' },
];

// The page once it stands at a key wait: its title and what it says.
const standing = (page) => page.evaluate(() => ({
    wait: [document.body.dataset.keyWait, document.body.dataset.keyWaitNumber, document.body.dataset.wait],
    replay: document.body.dataset.replay,
    note: document.getElementById('page-note').hidden ? null : document.getElementById('page-note').textContent,
    hash: location.hash,
    injected: document.getElementById('injected') !== null,
}));

test('a link or a kept journal that is no record: said at once, no Replay badge, and the next game is whole', { timeout: 240000 }, async (t) => {
    await realGame();
    for (const c of CASES) {
        await t.test(c.name, async () => {
            const context = await started.browser.newContext();
            let page;
            if (c.hash) {
                page = await open(context, `${started.server.url}${c.hash()}`);
            } else {
                page = await open(context, started.server.url);
                await atKeyWait(page, 'title', 0);
                await page.evaluate(([key, value]) => localStorage.setItem(key, value), [`${KEPT}spoilt`, c.entry()]);
                await page.reload();
            }
            // The title of a new game is the first key wait: by then the
            // page says why.
            await page.waitForFunction(() => document.body?.dataset.wait === 'key', null, { timeout: 60000 });
            assert.deepEqual(await standing(page), {
                wait: ['title', '0', 'key'], replay: 'false', note: c.message, hash: '', injected: false });
            assert.equal(await shown(page, 'replay-badge'), false);
            if (c.entry) {
                assert.equal(await page.evaluate((prefix) => Object.keys(localStorage)
                    .filter((key) => key.startsWith(prefix)).length, KEPT), 0, 'the entry is dropped');
            }

            // The new game is kept, comes back after a reload, and ends
            // with its farewell, not with another title.
            await toFirstMove(page);
            const before = await canvas(page);
            await page.reload();
            await atKeyWait(page, 'move', 3);
            assert.equal(await canvas(page), before);
            await page.keyboard.press('q');
            await page.waitForFunction(() => document.body?.dataset.state === 'ended'
                || document.body?.dataset.keyWait === 'title', null, { timeout: 60000 });
            assert.deepEqual(await page.evaluate(() => [document.body.dataset.state, document.body.dataset.exitStatus]), ['ended', '0']);
            assert.equal(await page.locator('#text-screen').textContent(), TEXTS.farewell);
            assert.deepEqual(page.problems, []);
            await context.close();
        });
    }
});

// The browser's own setting that blocks every site's data: the page is
// refused localStorage and sessionStorage at their very mention.
async function blockingBrowser() {
    const profile = mkdtempSync(join(tmpdir(), 'quill-web-'));
    mkdirSync(join(profile, 'Default'));
    writeFileSync(join(profile, 'Default', 'Preferences'),
        JSON.stringify({ profile: { default_content_setting_values: { cookies: 2 } } }));
    const context = await launchPersistentChromium(profile);
    return { context, close: async () => { await context.close(); rmSync(profile, { recursive: true, force: true }); } };
}

test('a browser that blocks the site\'s storage: the page plays without a journal and says so once', { timeout: 60000 }, async () => {
    const browser = await blockingBrowser();
    try {
        const page = await open(browser.context, started.server.url);
        assert.equal(await page.evaluate(() => { try { return typeof localStorage; } catch (e) { return e.name; } }), 'SecurityError');
        await atKeyWait(page, 'title', 0);
        const title = await canvas(page);
        await page.evaluate(() => {
            window.notes = [];
            new MutationObserver(() => window.notes.push(document.getElementById('page-note').textContent))
                .observe(document.getElementById('page-note'), { childList: true, characterData: true, subtree: true });
        });
        await press(page, '2', ' ', 'r', 'm', ' ');
        assert.deepEqual(await page.evaluate(() => window.notes), [NO_STORAGE]);
        assert.equal(await shown(page, 'page-note'), true);
        assert.notEqual(await canvas(page), title);
        await page.reload();
        await atKeyWait(page, 'title', 0);
        assert.equal(await canvas(page), title);
        assert.deepEqual(page.problems, []);
    } finally {
        await browser.close();
    }
});

// Fills the origin's localStorage until fewer than `left` characters more
// fit, with entries of no concern to the game.
function fillStorage(page, left) {
    return page.evaluate((room) => {
        const fits = (key, n) => {
            try {
                localStorage.setItem(key, 'x'.repeat(n));
                return true;
            } catch {
                localStorage.removeItem(key);
                return false;
            }
        };
        for (let size = 1 << 22, i = 0; size >= room; size >>= 1) {
            while (fits(`filler.${i}`, size)) ++i;
        }
    }, left);
}

test('storage nearly full: a reload never comes back to an older point as if it were the game', { timeout: 120000 }, async () => {
    const context = await started.browser.newContext();
    const page = await open(context, started.server.url);
    await toFirstMove(page);
    await fillStorage(page, 400);
    // Play on until storage has refused the journal for a while.
    for (let i = 0; i < 16; ++i) await press(page, ' ');
    assert.equal(await page.locator('#page-note').textContent(), NO_STORAGE);
    const [kind, number] = await keyWaitOf(page);
    const screen = await canvas(page);
    await page.reload();
    await page.waitForFunction(() => document.body?.dataset.wait === 'key', null, { timeout: 60000 });
    const back = await keyWaitOf(page);
    if (back[1] === 0) {
        assert.deepEqual(back, ['title', 0], 'a new game');
    } else {
        assert.deepEqual(back, [kind, number], 'the game where it stood');
        assert.equal(await canvas(page), screen);
    }
    assert.deepEqual(page.problems, []);
    await context.close();
});
