// The page where its surroundings work against it: the page's questions after a
// click on their backdrop, short wide windows down to 320 x 200, Alt+Enter
// typed while the page loads and twice in quick succession, the start hint
// on a touch screen, and a key typed the moment a question closes.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
    FAREWELL, FIRST_PROMPT, INSTRUCTIONS_PROMPT, ROLLED, holdBack, openPage, standsAt, statusText,
    troubles, waitForState, waitForStatus,
} from './session.mjs';
import { siteAndBrowser } from './site_and_browser.mjs';

function required(name) {
    const value = process.env[name];
    if (!value) throw new Error(`${name} is not set (CTest sets it)`);
    return value;
}

const started = siteAndBrowser(required('QUILL_WEB_DIR'));

async function assertClean(run) {
    assert.deepEqual(await troubles(run), []);
}

// Every element that takes the focus, in order. A question that closes must
// give the focus straight to the game: the browser hands it back at once,
// the dialog's close event comes a task later, and a key typed in between
// lands wherever the focus went first.
function trackFocus(page) {
    return page.addInitScript(() => {
        window.focusTrail = [];
        addEventListener('focusin', (e) => window.focusTrail.push(e.target.id || e.target.tagName), true);
    });
}
const focusTrailLength = (page) => page.evaluate(() => window.focusTrail.length);
const focusTrailFrom = (page, start) => page.evaluate((n) => window.focusTrail.slice(n), start);

test('a question answers Space and Enter (Quit\'s also Y and N) after a click on its backdrop', { timeout: 120000 }, async (t) => {
    const cases = [
        ['quit', 'quit-ask', 'Space', false], ['quit', 'quit-ask', 'Enter', false],
        ['quit', 'quit-ask', 'n', false], ['quit', 'quit-ask', 'y', true],
        ['new-game', 'new-ask', 'Space', false], ['new-game', 'new-ask', 'Enter', false],
    ];
    for (const [button, question, key, ends] of cases) {
        await t.test(`${question}: ${key} ${ends ? 'ends the game' : 'keeps playing'}`, async () => {
            const run = await openPage(started.browser, started.server.url, { beforeLoad: trackFocus });
            const { page } = run;
            await waitForState(page, 'ready');
            await page.keyboard.press('2');
            await waitForStatus(page, INSTRUCTIONS_PROMPT);
            await page.keyboard.press('Space');
            await waitForStatus(page, FIRST_PROMPT);
            await page.click(`#${button}`);
            assert.equal(await page.locator(`#${question}`).isVisible(), true);
            await page.mouse.click(4, 4);  // the dark backdrop
            const focus = await page.evaluate((id) => document.getElementById(id).contains(document.activeElement), question);
            assert.equal(focus, true, 'the focus stays inside the question');
            const asked = await focusTrailLength(page);
            await page.keyboard.press(key);
            await page.waitForFunction((id) => !document.getElementById(id).open, question, { timeout: 2000 });
            const trail = await focusTrailFrom(page, asked);  // Play again takes it at the end
            assert.deepEqual(ends ? trail.slice(0, 1) : trail, ['screen'], 'the focus goes straight to the game');
            if (ends) {
                await waitForState(page, 'ended');
                assert.equal(await page.locator('#text-screen').textContent(), FAREWELL);
            } else {
                assert.deepEqual(await standsAt(page, 2), ['roll', 2], 'the answer is no key for the game');
                assert.equal(await statusText(page), FIRST_PROMPT);
                await page.keyboard.press('r');  // the game has the keyboard again
                await waitForStatus(page, ROLLED);
            }
            await assertClean(run);
            await run.context.close();
        });
    }
});

// Every shown control and the picture (or the text screen) inside the window, each control's
// middle its own (nothing covers it), and the page does not scroll.
async function controlsInside(page) {
    return page.evaluate(() => {
        const problems = [];
        const inside = (r) => r.left >= -0.01 && r.top >= -0.01 && r.right <= innerWidth + 0.01
            && r.bottom <= innerHeight + 0.01 && r.width > 0 && r.height > 0;
        const shownScreen = ['screen', 'text-screen'].map((id) => document.getElementById(id))
            .find((el) => el.checkVisibility());
        const picture = shownScreen.getBoundingClientRect();
        if (!inside(picture)) problems.push(`the picture at ${JSON.stringify(picture)}`);
        const shown = [...document.querySelectorAll('#controls button, #controls input')]
            .filter((el) => el.checkVisibility());
        for (const el of shown) {
            const r = el.getBoundingClientRect();
            const name = el.getAttribute('aria-label') || el.id || el.textContent.trim();
            if (!inside(r)) problems.push(`${name} at ${r.left},${r.top} ${r.width} x ${r.height}`);
            const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
            if (inside(r) && !el.contains(hit) && !hit?.contains(el)) problems.push(`${name} is covered`);
        }
        const root = document.scrollingElement;
        if (root.scrollHeight > innerHeight || root.scrollWidth > innerWidth) problems.push('the page scrolls');
        return { problems, names: shown.map((el) => el.getAttribute('aria-label') || el.id) };
    });
}

test('short wide windows down to 320 x 200: every control inside the window, at the title, a turn and the end', { timeout: 120000 }, async (t) => {
    const sizes = [[640, 280], [1280, 260], [837, 190], [320, 200], [568, 300], [900, 240], [480, 320]];
    for (const [width, height] of sizes) {
        await t.test(`${width} x ${height}`, async () => {
            const device = { viewport: { width, height }, hasTouch: true };
            const run = await openPage(started.browser, started.server.url, { device });
            const { page } = run;
            await waitForState(page, 'ready');
            const title = await controlsInside(page);
            assert.deepEqual(title.problems, [], 'at the title');
            const shows = (names, wanted) => assert.deepEqual(wanted.filter((n) => !names.includes(n)), [], `${names}`);
            shows(title.names, ['2 players', '3 players', '4 players', 'quit', 'mute', 'volume', 'full-screen', 'new-game']);
            await page.tap('#player-count [aria-label="2 players"]');
            await waitForStatus(page, INSTRUCTIONS_PROMPT);
            await page.tap('#any-key');
            await waitForStatus(page, FIRST_PROMPT);
            const turn = await controlsInside(page);
            assert.deepEqual(turn.problems, [], 'at the roll prompt');
            shows(turn.names, ['any-key', 'quit', 'mute', 'volume', 'full-screen', 'new-game']);
            await page.keyboard.press('q');
            await waitForState(page, 'ended');
            const end = await controlsInside(page);
            assert.deepEqual(end.problems, [], 'after the farewell');
            shows(end.names, ['play-again', 'mute', 'volume', 'full-screen', 'new-game']);
            await page.tap('#full-screen');  // it makes room
            await page.waitForFunction(() => document.fullscreenElement?.id === 'stage' || document.body.classList.contains('filled'));
            await assertClean(run);
            await run.context.close();
        });
    }
});

const fullScreenModes = (page) => page.evaluate(() => ({
    element: document.fullscreenElement?.id ?? null,
    filled: document.body.classList.contains('filled'),
}));

// The modes once no change the page asked of the browser is under way (the
// page says data-full-screen="changing" until then).
async function settledFullScreen(page) {
    await page.waitForFunction(() => document.body.dataset.fullScreen !== 'changing');
    return fullScreenModes(page);
}

test('Alt+Enter while the page loads and twice in quick succession: each press toggles once, one mode at a time', { timeout: 90000 }, async (t) => {
    const modules = /(quillmarsh\.(js|wasm)|\.mjs)$/;
    for (const presses of [1, 2]) {
        await t.test(`${presses} while main.mjs is held back`, async () => {
            const run = await openPage(started.browser, started.server.url, { beforeLoad: holdBack(modules), waitUntil: 'commit' });
            const { page } = run;
            await page.waitForFunction(() => typeof window.quillEarlyEvents === 'function');
            await page.click('#screen');
            for (let i = 0; i < presses; i++) await page.keyboard.press('Alt+Enter');
            page.release();
            await waitForState(page, 'playing');
            const want = presses === 1 ? { element: 'stage', filled: false } : { element: null, filled: false };
            assert.deepEqual(await settledFullScreen(page), want);
            assert.deepEqual(run.warnings, [], 'console warnings');
            await assertClean(run);
            await run.context.close();
        });
    }
    await t.test('after loading: twice at once, then once', async () => {
        // A browser whose full screen comes a moment after it is asked for
        // (an animation, a slow window system): the second press comes first.
        const slowFullScreen = (page) => page.addInitScript(() => {
            const request = Element.prototype.requestFullscreen;
            Element.prototype.requestFullscreen = function (...args) {
                return new Promise((resolve) => setTimeout(resolve, 300)).then(() => request.apply(this, args));
            };
        });
        const run = await openPage(started.browser, started.server.url, { beforeLoad: slowFullScreen });
        const { page } = run;
        await waitForState(page, 'ready');
        await page.keyboard.press('Alt+Enter');
        await page.keyboard.press('Alt+Enter');
        assert.equal(await page.evaluate(() => document.body.dataset.fullScreen), 'changing');
        assert.deepEqual(await settledFullScreen(page), { element: null, filled: false });
        await page.keyboard.press('Alt+Enter');
        assert.deepEqual(await settledFullScreen(page), { element: 'stage', filled: false });
        assert.equal(await page.locator('#full-screen').getAttribute('aria-pressed'), 'true');
        assert.deepEqual(run.warnings, [], 'console warnings');
        await assertClean(run);
        await run.context.close();
    });
});

test('the start hint speaks of tapping where the primary pointer is coarse', { timeout: 30000 }, async () => {
    const devices = [
        [{ viewport: { width: 820, height: 1180 }, isMobile: true, hasTouch: true }, 'Tap or press a key to start'],
        [{ viewport: { width: 1024, height: 800 } }, 'Click or press a key to start'],
    ];
    for (const [device, hint] of devices) {
        const run = await openPage(started.browser, started.server.url, { device });
        await waitForState(run.page, 'ready');
        assert.equal(await run.page.locator('#overlay').textContent(), hint);
        await assertClean(run);
        await run.context.close();
    }
});

// Closed, the question gives the focus straight to the game: had the New
// game button it for a moment, the next Space would press it again.
test('Space on New game, then Space, Enter or Escape to keep playing: the next Space is the game\'s', { timeout: 90000 }, async (t) => {
    for (const answer of ['Space', 'Enter', 'Escape']) {
        await t.test(answer, async () => {
            const run = await openPage(started.browser, started.server.url, { beforeLoad: trackFocus });
            const { page } = run;
            await waitForState(page, 'ready');
            await page.keyboard.press('2');
            await waitForStatus(page, INSTRUCTIONS_PROMPT);
            await page.focus('#new-game');
            await page.keyboard.press('Space');  // asks first: the game is unfinished
            await page.waitForFunction(() => document.getElementById('new-ask').open);
            assert.equal(await page.evaluate(() => document.activeElement.id), 'new-no', 'Keep playing has the focus');
            const asked = await focusTrailLength(page);
            await page.keyboard.press(answer);
            await page.waitForFunction(() => !document.getElementById('new-ask').open);
            assert.deepEqual(await focusTrailFrom(page, asked), ['screen'], 'the focus goes straight to the game');
            await page.keyboard.press('Space');
            await waitForStatus(page, FIRST_PROMPT);
            await assertClean(run);
            await run.context.close();
        });
    }
});
