// The routes back to a game that the browser takes by itself, in headless
// Chromium: a background tab discarded to free memory and loaded again once
// it is focused, and the installed app started again, online and offline.
// Each compares the canvas before and after, and plays on.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { launchPersistentChromium } from './browser.mjs';
import { atKeyWait, canvas, keyWaitOf, open as openPage, press, toFirstMove, underServiceWorker }
    from './records_page.mjs';
import { siteAndBrowser } from './site_and_browser.mjs';

const webDir = process.env.QUILL_WEB_DIR;
if (!webDir) throw new Error('QUILL_WEB_DIR is not set (CTest sets it)');

const started = siteAndBrowser(webDir);

const open = (context, url = started.server.url) => openPage(context, url);

// The tab's visibility under the test's control, in every document it loads.
function controllableVisibility() {
    window.tabHidden = false;
    Object.defineProperty(Document.prototype, 'hidden', { configurable: true, get: () => window.tabHidden });
    Object.defineProperty(Document.prototype, 'visibilityState', {
        configurable: true, get: () => (window.tabHidden ? 'hidden' : 'visible'),
    });
}

// The site's localStorage and this tab's sessionStorage, as the browser
// holds them, through Chromium's protocol (no script of the page runs).
async function storageOf(session, origin) {
    const kept = [];
    for (const isLocalStorage of [true, false]) {
        const storageId = { securityOrigin: origin, isLocalStorage };
        kept.push({ storageId, ...(await session.send('DOMStorage.getDOMStorageItems', { storageId })) });
    }
    return kept;
}

async function setStorage(session, kept) {
    for (const { storageId, entries } of kept) {
        await session.send('DOMStorage.clear', { storageId });
        for (const [key, value] of entries) await session.send('DOMStorage.setDOMStorageItem', { storageId, key, value });
    }
}

// What Chromium does to a background tab it discards: the tab is hidden
// (the last event a page can count on), frozen (no timer or handler of the
// page runs again), and its document dropped with no pagehide or unload;
// once the tab is focused again the browser loads the tab's address afresh,
// with the tab's own sessionStorage. Headless Chromium has no discard of
// its own (chrome://discards is turned off), so the test does each step:
// hides the page, stops its scripts, notes the storage as the tab leaves
// it, drops the document (a reload with scripts still off) and sets the
// storage back (what the leaving wrote is lost, as a discard never runs
// it), then loads the tab's address again.
async function discardAndFocus(page) {
    const origin = new URL(page.url()).origin;
    const session = await page.context().newCDPSession(page);
    await page.evaluate(() => {
        window.tabHidden = true;
        document.dispatchEvent(new Event('visibilitychange'));
    });
    await session.send('Emulation.setScriptExecutionDisabled', { value: true });
    const kept = await storageOf(session, origin);
    await page.reload();
    await setStorage(session, kept);
    await session.send('Emulation.setScriptExecutionDisabled', { value: false });
    await session.detach();
    await page.reload();
}

test('a discarded tab, focused again, shows its own game where it was, and play goes on', async () => {
    const context = await started.browser.newContext();
    await context.addInitScript(controllableVisibility);
    const page = await open(context);
    await toFirstMove(page);
    await press(page, 'm');
    await page.click('#mute');
    const before = await canvas(page);
    const [kind, number] = await keyWaitOf(page);

    // A newer unfinished game that no tab plays: what a page opened afresh
    // would take, and what the discarded tab must not.
    const other = await open(context);
    await atKeyWait(other, 'title', 0);
    await press(other, '3', ' ');
    await atKeyWait(other, 'roll', 2);
    await other.close();

    await discardAndFocus(page);
    await atKeyWait(page, kind, number);
    assert.equal(await canvas(page), before);
    assert.equal(await page.locator('#overlay').isVisible(), false, 'a resumed game needs no start');
    assert.equal(await page.locator('#mute').getAttribute('aria-pressed'), 'true', 'the sound settings kept');
    await press(page, ' ');
    assert.notEqual(await canvas(page), before);
    assert.deepEqual(page.problems, []);
    await context.close();
});

// The address the installed app starts at: the manifest's start_url.
function startUrlOf(page) {
    return page.evaluate(async () => {
        const link = document.querySelector('link[rel="manifest"]');
        const manifest = await (await fetch(link.href)).json();
        return new URL(manifest.start_url, link.href).href;
    });
}

test('the installed app started again, online and then offline after the browser ends, opens at its game', async () => {
    const profile = mkdtempSync(join(tmpdir(), 'quillmarsh-app-'));
    let app = await launchPersistentChromium(profile);
    try {
        let page = await open(app);
        await underServiceWorker(page);
        const startUrl = await startUrlOf(page);
        await toFirstMove(page);
        await press(page, 'm');
        const before = await canvas(page);
        const [kind, number] = await keyWaitOf(page);

        // The app's window closed and the app started again.
        await page.close();
        page = await open(app, startUrl);
        await atKeyWait(page, kind, number);
        assert.equal(await canvas(page), before);
        assert.deepEqual(page.problems, []);

        // The browser ended, the host gone, the app started again.
        await app.close();
        started.server.setOnline(false);
        app = await launchPersistentChromium(profile);
        page = await open(app, startUrl);
        await atKeyWait(page, kind, number);
        assert.equal(await canvas(page), before);
        assert.equal(await page.locator('#overlay').isVisible(), false, 'a resumed game needs no start');
        await press(page, ' ');
        assert.notEqual(await canvas(page), before);
        assert.deepEqual(page.problems, []);
    } finally {
        started.server.setOnline(true);
        await app.close();
        rmSync(profile, { recursive: true, force: true });
    }
});
