// The room suites' browser devices: each a context of its own with its
// page's errors kept, the player's name it answers the page's question
// with, and what the suites ask of the pages (where their games are, which
// device answers, the screens alike).
import assert from 'node:assert/strict';
import { after, before } from 'node:test';

import { launchChromium } from '../e2e_web/browser.mjs';
import { canvas } from '../e2e_web/records_page.mjs';
import { startServer } from './server.mjs';

export const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
export const DESKTOP = { viewport: { width: 1024, height: 800 } };

// Debian's Chromium and a quillmarsh-server serving the site (with these
// flags besides), started before a file's tests and stopped after them:
// `started.browser`, `started.server`.
export function serverAndBrowser(webDir, extra = []) {
    const started = { server: null, browser: null };
    before(async () => {
        started.browser = await launchChromium();
        started.server = await startServer({ site: webDir, extra });
    });
    after(async () => {
        await started.browser?.close();
        await started.server?.stop();
    });
    return started;
}

export async function waitUntil(test, what, ms = 30000) {
    for (const end = Date.now() + ms; !(await test()); await new Promise((r) => setTimeout(r, 50))) {
        if (Date.now() > end) throw new Error(`not in ${ms} ms: ${what}`);
    }
}

// One device: a browser context of its own (with a context's saved
// storage, for a device that comes back), its page's errors kept. With a
// name, the page's name question is answered beforehand in its storage.
export async function openDevice(browser, name, options, { playerName, storageState } = {}) {
    const context = await browser.newContext({ ...options, storageState });
    if (playerName !== undefined && !storageState) {
        await context.addInitScript((n) => {
            if (localStorage.getItem('quillmarsh.name') === null) localStorage.setItem('quillmarsh.name', n);
        }, playerName);
    }
    await context.addInitScript(keepRoomNotes);
    const page = await context.newPage();
    const device = { name, context, page, problems: [], touch: Boolean(options.hasTouch) };
    page.on('pageerror', (e) => device.problems.push(`${name}: ${e.message}`));
    page.on('console', (m) => {
        // The browser's own report of each try while the server is down or the device offline.
        if (m.type() === 'error' && !/^WebSocket connection to .* failed: .*ERR_(CONNECTION_REFUSED|INTERNET_DISCONNECTED)/.test(m.text())) {
            device.problems.push(`${name}: ${m.text()}`);
        }
    });
    return device;
}

// Every text the room's line of notices has shown, in window.roomNotes: two
// notices may come within one frame.
function keepRoomNotes() {
    window.roomNotes = [];
    document.addEventListener('DOMContentLoaded', () => {
        const line = document.getElementById('room-note');
        new MutationObserver(() => window.roomNotes.push(line.textContent))
            .observe(line, { childList: true, characterData: true, subtree: true });
    });
}

// Waits until the device's line of notices has said text.
export function noticed(d, text, timeout = 20000) {
    return d.page.waitForFunction((t) => window.roomNotes?.includes(t), text, { timeout });
}

export const roomOf = (d) => d.page.evaluate(() => document.body.dataset.room ?? '');

// The page's game at a key wait: its number, kind, and the server's wait.
export const localWait = (d) => d.page.evaluate(() => ({
    number: Number(document.body.dataset.keyWaitNumber ?? -1),
    kind: document.body.dataset.keyWait,
    waiting: document.body.dataset.wait === 'key',
    state: document.body.dataset.state,
    room: document.body.dataset.room,
}));

// Waits until every device's game blocks at key wait n and knows the room
// is there too.
export async function allAt(list, n, timeout = 60000) {
    try {
        await Promise.all(list.map((d) => d.page.waitForFunction((want) =>
            document.body?.dataset.wait === 'key' && document.body?.dataset.keyWaitNumber === String(want)
            && (document.body?.dataset.room ?? '').endsWith(` at ${want}`), n, { timeout })));
    } catch (error) {
        const where = await Promise.all(list.map(async (d) => `${d.name}: ${JSON.stringify(await localWait(d))}`));
        throw new Error(`not all at key wait ${n}: ${where.join('; ')}`, { cause: error });
    }
}

export async function assertSameScreens(list, n) {
    const digests = await Promise.all(list.map((d) => canvas(d.page)));
    assert.equal(new Set(digests).size, 1, `the screens differ at key wait ${n}: ${list.map((d) => d.name)}`);
}

// A key by keyboard, the large button or a tap, in turn.
export async function answer(d, i) {
    const how = i % 3;
    if (how === 0) await d.page.keyboard.press('Space');
    else if (how === 1) await d.page.click('#any-key');
    else if (d.touch) await d.page.tap('#screen');
    else await d.page.click('#screen');
}

// The one device of the list whose page offers to answer key wait n (its
// large button enabled, or the player count shown), as a person sees it.
export async function whoAnswers(list, n) {
    const offers = await Promise.all(list.map((d) => d.page.evaluate(() => {
        const key = document.getElementById('any-key');
        return key.checkVisibility() && !key.disabled || document.getElementById('player-count').checkVisibility();
    })));
    const found = list.filter((_, i) => offers[i]);
    assert.equal(found.length, 1, `one device answers key wait ${n}: ${found.map((d) => d.name)}`);
    return found[0];
}

// The names the page's strip shows, in seat order.
export const stripNames = (d) => d.page.locator('#seats .seat-name').allTextContents();
