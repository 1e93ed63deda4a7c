// A seeded chaos run of the page on a phone and on a desktop viewport: in
// each burst random taps (on the controls and anywhere), keys, resizes down
// to 320 x 200, the tab hidden and shown, the network lost and back,
// reloads, Quit with either answer and Play again. After each burst: no
// page error, no console error, no Content-Security-Policy violation; the
// page answers (its program running or ended, never failed); then a player
// who presses only Space reaches the farewell, with exit status 0. A failure
// names its seed, viewport, burst and action; QUILL_CHAOS_SEED and
// QUILL_CHAOS_BURSTS replay or lengthen a run.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { FAREWELL, openPage, troubles } from './session.mjs';
import { siteAndBrowser } from './site_and_browser.mjs';

const SEED = Number(process.env.QUILL_CHAOS_SEED ?? 2026);
const BURSTS = Number(process.env.QUILL_CHAOS_BURSTS ?? 5);
const ACTIONS = 25;

function required(name) {
    const value = process.env[name];
    if (!value) throw new Error(`${name} is not set (CTest sets it)`);
    return value;
}

// mulberry32: a small seeded generator, the same choices for the same seed.
function generator(seed) {
    let a = seed >>> 0;
    const next = () => {
        a = (a + 0x6D2B79F5) >>> 0;
        let t = a;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
    return {
        next,
        int: (low, high) => low + Math.floor(next() * (high - low + 1)),
        pick: (list) => list[Math.floor(next() * list.length)],
    };
}

// The tab's visibility under the test's control, in every document the page
// loads (a reload included).
function controllableVisibility() {
    window.tabHidden = false;
    Object.defineProperty(Document.prototype, 'hidden', { configurable: true, get: () => window.tabHidden });
    Object.defineProperty(Document.prototype, 'visibilityState', {
        configurable: true, get: () => (window.tabHidden ? 'hidden' : 'visible'),
    });
}

const KEYS = ['Space', 'Space', 'Space', '2', '3', '4', 'Enter', 'Escape', 'a', 'r', 'q', 'Tab',
    'Shift+Tab', 'ArrowUp', 'PageDown', 'F1', 'Alt+Enter', 'Alt+q', 'Backspace', '9'];
const CONTROLS = ['#player-count [aria-label="2 players"]', '#player-count [aria-label="3 players"]',
    '#any-key', '#mute', '#full-screen', '#quit', '#play-again', '#screen', '#volume'];

const started = siteAndBrowser(required('QUILL_WEB_DIR'));

class PageChaos {
    constructor(run, rng, device) {
        this.run = run;
        this.page = run.page;
        this.rng = rng;
        this.device = device;
        this.offline = false;
    }

    async setOffline(offline) {
        this.offline = offline;
        started.server.setOnline(!offline);
        await this.run.context.setOffline(offline);
    }

    async setHidden(hidden) {
        await this.page.evaluate((h) => {
            window.tabHidden = h;
            document.dispatchEvent(new Event('visibilitychange'));
        }, hidden);
    }

    // A reload offline works once the service worker keeps the page.
    async reload() {
        const kept = await this.page.evaluate(() => navigator.serviceWorker?.controller != null);
        if (this.offline && !kept) await this.setOffline(false);
        await this.page.reload({ waitUntil: 'load' });
        return `reload${this.offline ? ' offline' : ''}`;
    }

    // False where the control is not there to use, or went away before the
    // tap landed (the game ended meanwhile, say).
    async tapOrClick(selector) {
        const target = this.page.locator(selector);
        if (!(await target.isVisible()) || !(await target.isEnabled())) return false;
        try {
            if (this.device.hasTouch) await target.tap({ timeout: 1000 });
            else await target.click({ timeout: 1000 });
        } catch (error) {
            if (error.name !== 'TimeoutError') throw error;
            return false;
        }
        return true;
    }

    // One random action; gives its name.
    async act() {
        const { rng, page } = this;
        const roll = rng.next();
        if (await page.locator('#quit-ask').isVisible()) {
            const answer = rng.pick(['#quit-no', '#quit-yes', 'Escape', 'Space', 'backdrop']);
            if (answer === 'backdrop') await page.mouse.click(2, 2);
            else if (answer.startsWith('#')) await this.tapOrClick(answer);
            else await page.keyboard.press(answer);
            return `the question: ${answer}`;
        }
        if (roll < 0.4) {
            const keys = Array.from({ length: rng.int(1, 3) }, () => rng.pick(KEYS));
            for (const key of keys) await page.keyboard.press(key);
            return `keys ${keys.join(' ')}`;
        }
        if (roll < 0.65) {
            const control = rng.pick(CONTROLS);
            return (await this.tapOrClick(control)) ? `tap ${control}` : 'a pause';
        }
        if (roll < 0.72) {
            const { width, height } = page.viewportSize();
            const [x, y] = [rng.int(0, width - 1), rng.int(0, height - 1)];
            if (this.device.hasTouch) await page.touchscreen.tap(x, y);
            else await page.mouse.click(x, y);
            return `tap at ${x}, ${y}`;
        }
        if (roll < 0.8) {
            const size = { width: rng.int(320, 1400), height: rng.int(200, 1000) };
            await page.setViewportSize(size);
            return `resize to ${size.width} x ${size.height}`;
        }
        if (roll < 0.86) {
            await this.setHidden(true);
            await page.waitForTimeout(rng.int(50, 600));
            await this.setHidden(false);
            return 'hidden and shown';
        }
        if (roll < 0.91) {
            await this.setOffline(!this.offline);
            return this.offline ? 'offline' : 'online';
        }
        if (roll < 0.95) return this.reload();
        await page.waitForTimeout(rng.int(0, 400));
        return 'a pause';
    }

    async check(where) {
        assert.deepEqual(await troubles(this.run), [], where);
        // The page answers: its program loads, runs or has ended.
        await this.page.waitForFunction(() => ['ready', 'playing', 'ended'].includes(document.body?.dataset.state),
            null, { timeout: 15000 });
    }

    // From whatever state: Play again after an end, the player count at
    // the title, then only Space.
    async spaceToTheFarewell() {
        const { page } = this;
        await this.setOffline(false);
        await this.setHidden(false);
        if (await page.locator('#quit-ask').isVisible()) await page.keyboard.press('Space');
        if (await page.evaluate(() => document.body.dataset.state === 'ended')) {
            await this.tapOrClick('#play-again');
            await page.waitForFunction(() => document.body?.dataset.state === 'playing');
        }
        await page.waitForFunction(() => document.body?.dataset.keyWait !== undefined
            && document.body?.dataset.keyWait !== 'none', null, { timeout: 15000 });
        const deadline = Date.now() + 120000;
        while (!(await page.evaluate(() => document.body.dataset.state === 'ended'))) {
            if (Date.now() > deadline) {
                const seen = await page.evaluate(() => ({
                    ...document.body.dataset, focus: document.activeElement?.id || document.activeElement?.tagName,
                    status: document.getElementById('status').textContent, dialog: document.getElementById('quit-ask').open,
                }));
                assert.fail(`a Space-only player did not reach the farewell: ${JSON.stringify(seen)}`);
            }
            // The title takes only a player count (a new game's, after Play again, too).
            if (await page.evaluate(() => document.body.dataset.keyWait === 'title')) await page.keyboard.press('2');
            for (let i = 0; i < 4; i++) await page.keyboard.press('Space');
            await page.waitForTimeout(40);
        }
        const end = await page.evaluate(() => [document.body.dataset.exitStatus,
            document.getElementById('text-screen').textContent]);
        assert.deepEqual(end, ['0', FAREWELL]);
    }
}

const DEVICES = {
    phone: { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    desktop: { viewport: { width: 1024, height: 800 } },
};

test(`chaos on a phone and a desktop viewport (seed ${SEED}, ${BURSTS} bursts of ${ACTIONS} actions each)`, { timeout: 280000 }, async (t) => {
    for (const [name, device] of Object.entries(DEVICES)) {
        if (process.env.QUILL_CHAOS_DEVICE && process.env.QUILL_CHAOS_DEVICE !== name) continue;
        await t.test(name, async () => {
            const rng = generator(SEED + (name === 'phone' ? 0 : 1));
            const run = await openPage(started.browser, started.server.url, {
                device, beforeLoad: (page) => page.addInitScript(controllableVisibility),
            });
            const chaos = new PageChaos(run, rng, device);
            let burst;
            let action = 'loading';
            try {
                await chaos.check('after loading');
                for (burst = 0; burst < BURSTS; burst++) {
                    for (let i = 0; i < ACTIONS; i++) action = await chaos.act();
                    await chaos.check(`after burst ${burst}`);
                    await chaos.spaceToTheFarewell();
                    await chaos.check(`after the farewell of burst ${burst}`);
                    t.diagnostic(`${name} burst ${burst}: farewell after the last action ${action}`);
                }
            } catch (error) {
                error.message = `seed ${SEED}, ${name}, burst ${burst}, after "${action}": ${error.message}`;
                throw error;
            } finally {
                await run.context.close();
            }
        });
    }
});
