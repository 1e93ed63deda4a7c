// Every control inside the window, in a room as on the page's own: a table
// of window sizes, each in landscape and in portrait, at each moment a room
// has (the title with Play online, the host's waiting room, a guest at the
// title, a turn of one's own, another's turn with Play for an away seat, the
// results with Rematch). At each, every shown control, the seat strip's
// seats and the picture lie inside the window, none overlaps another or the
// picture, each control's middle is its own, the page does not scroll, and
// on a phone the strip's text is 16 CSS px or more.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';

import { DESKTOP, noticed, openDevice, PHONE, serverAndBrowser } from './pages.mjs';

const webDir = process.env.QUILL_WEB_DIR ?? '../../build-web/site';

// [width, height, a phone's]: each also turned the other way.
const SIZES = [[1280, 800, false], [1366, 768, false], [844, 390, true], [320, 200, false]];
const WINDOWS = SIZES.flatMap(([w, h, phone]) => [
    { width: w, height: h, phone, name: `${w} x ${h} ${w > h ? 'landscape' : 'portrait'}` },
    { width: h, height: w, phone, name: `${h} x ${w} ${h > w ? 'landscape' : 'portrait'}` },
]);

// What is wrong with the page's layout now: [] when nothing.
function layoutProblems(phone) {
    const problems = [];
    const inside = (r) => r.left >= -0.01 && r.top >= -0.01 && r.right <= innerWidth + 0.01
        && r.bottom <= innerHeight + 0.01 && r.width > 0 && r.height > 0;
    const name = (el) => el.getAttribute('aria-label') || el.id || el.className || el.textContent.trim();
    const shown = [...document.querySelectorAll('#stage button, #stage input, #stage a, #seats .seat')]
        .filter((el) => !el.closest('dialog') && el.checkVisibility());
    const screen = ['screen', 'text-screen'].map((id) => document.getElementById(id)).find((el) => el.checkVisibility());
    const boxes = [[screen, screen.getBoundingClientRect()], ...shown.map((el) => [el, el.getBoundingClientRect()])];
    for (const [el, r] of boxes) {
        if (!inside(r)) problems.push(`${name(el)} at ${r.left},${r.top} ${r.width} x ${r.height}`);
    }
    for (let i = 0; i < boxes.length; ++i) {
        for (let j = i + 1; j < boxes.length; ++j) {
            const [a, ra] = boxes[i];
            const [b, rb] = boxes[j];
            if (a.contains(b) || b.contains(a)) continue;
            const overlap = Math.min(ra.right, rb.right) - Math.max(ra.left, rb.left) > 0.5
                && Math.min(ra.bottom, rb.bottom) - Math.max(ra.top, rb.top) > 0.5;
            if (overlap) problems.push(`${name(a)} overlaps ${name(b)}`);
        }
    }
    for (const [el, r] of boxes.slice(1)) {
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        if (inside(r) && !el.contains(hit) && !hit?.contains(el)) problems.push(`${name(el)} is covered`);
    }
    if (phone) {
        for (const el of document.querySelectorAll('#seats .seat-name, #seats .seat-tags, #room-note, #results')) {
            const size = parseFloat(getComputedStyle(el).fontSize);
            if (el.checkVisibility() && size < 16) problems.push(`${name(el)} at ${size} px`);
        }
    }
    const root = document.scrollingElement;
    if (root.scrollHeight > innerHeight || root.scrollWidth > innerWidth) problems.push('the page scrolls');
    return { problems, shown: shown.map(name) };
}

// Checks one device's page at every window size, and gives it back its
// own; the controls that must show name each (aria-label, id or class).
async function checkSizes(t, d, moment, wanted) {
    const own = d.page.viewportSize();
    for (const w of WINDOWS) {
        await t.test(`${moment}, ${w.name}`, async () => {
            await d.page.setViewportSize({ width: w.width, height: w.height });
            await d.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
            const { problems, shown } = await d.page.evaluate(layoutProblems, w.phone);
            assert.deepEqual(problems, [], `${moment} at ${w.name}`);
            assert.deepEqual(wanted.filter((n) => !shown.includes(n)), [], `shows ${wanted}: ${shown}`);
        });
    }
    await d.page.setViewportSize(own);
}

let browser;
let server;
let host;
let guests;

const PAGE_KEYS = ['quit', 'mute', 'volume', 'full-screen'];
const ROOM_KEYS = ['share-room', 'Your name', 'leave-room', 'seat'];

describe('every control inside the window', { timeout: 600000 }, () => {
    const started = serverAndBrowser(webDir, ['--away-seconds', '1']);
    before(() => ({ browser, server } = started));

    test('the title, with Play online', async (t) => {
        host = await openDevice(browser, 'host', PHONE, { playerName: 'Anastasia Barthelemy' });
        await host.page.goto(`${server.origin}/`);
        await host.page.waitForFunction(() => document.body?.dataset.keyWait === 'title' && !document.getElementById('play-online').hidden);
        await checkSizes(t, host, 'the title', ['2 players', '3 players', '4 players', 'new-game', 'play-online', ...PAGE_KEYS]);
    });

    test('the host\'s waiting room with two guests, and a guest at the title', async (t) => {
        await host.page.click('#play-online');
        const link = await host.page.getByRole('link', { name: 'Room link' }).getAttribute('href');
        guests = [await openDevice(browser, 'guest', DESKTOP, { playerName: 'Benedict Cumberland' }),
            await openDevice(browser, 'phone', PHONE, { playerName: 'Cy' })];
        for (const g of guests) {
            await g.page.goto(link);
            await noticed(host, `${g === guests[0] ? 'Benedict Cumberland' : 'Cy'} joined`);
        }
        await checkSizes(t, host, 'the waiting room', ['3 players, everyone who joined', '2 players', '4 players', ...ROOM_KEYS, ...PAGE_KEYS]);
        await checkSizes(t, guests[0], 'a guest at the title', ['any-key', ...ROOM_KEYS, ...PAGE_KEYS]);
    });

    test('a turn of one\'s own, and another\'s with Play for an away seat', async (t) => {
        await host.page.click('#player-count [data-key="51"]');
        await host.page.waitForFunction(() => document.body.dataset.keyWait === 'instructions' && !document.getElementById('any-key').disabled);
        await host.page.click('#any-key');
        await host.page.waitForFunction(() => document.body.dataset.keyWait === 'roll' && document.body.dataset.wait === 'key');
        await checkSizes(t, host, 'one\'s own turn', ['any-key', ...ROOM_KEYS, ...PAGE_KEYS]);
        await guests[0].page.waitForFunction(() => document.body.dataset.keyWait === 'roll' && document.body.dataset.wait === 'key');
        await host.context.setOffline(true);
        await guests[0].page.waitForFunction(() => !document.getElementById('play-for').hidden, null, { timeout: 20000 });
        await checkSizes(t, guests[0], 'another\'s turn with Play for', ['any-key', 'play-for', ...ROOM_KEYS, ...PAGE_KEYS]);
        await host.context.setOffline(false);
        await noticed(guests[0], 'Anastasia Barthelemy is back');
    });

    test('the results, with Rematch and Leave the room', async (t) => {
        const holder = (await guests[0].page.locator('#quit').isDisabled()) ? host : guests[0];
        await holder.page.waitForFunction(() => !document.getElementById('quit').disabled, null, { timeout: 20000 });
        await holder.page.click('#quit');
        await holder.page.click('#quit-yes');
        for (const d of [host, ...guests]) {
            await d.page.waitForFunction(() => document.body.dataset.state === 'ended' && !document.getElementById('rematch').hidden, null, { timeout: 20000 });
        }
        await checkSizes(t, guests[1], 'the results', ['rematch', ...ROOM_KEYS, ...PAGE_KEYS]);
        assert.deepEqual([host, ...guests].flatMap((d) => d.problems), []);
    });
});
