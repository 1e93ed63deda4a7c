// Room and replay links as people use them, on one real server: a link to
// a room that ended or was never made, and one that names no room, each
// said plainly and leaving a playable title; a link pasted into a tab that
// already plays, followed (after a question where that game is unfinished);
// a page older than the server asked to reload.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';

import { journalLink, press, toFirstMove } from '../e2e_web/records_page.mjs';
import { DESKTOP, noticed, openDevice, PHONE, serverAndBrowser } from './pages.mjs';
import { scratchFolder } from './server.mjs';

const webDir = process.env.QUILL_WEB_DIR ?? '../../build-web/site';
const shots = process.env.QUILL_SCREENSHOTS ?? scratchFolder('shots');
mkdirSync(shots, { recursive: true });

let browser;
let server;

const titleShown = (page) => page.waitForFunction(() => document.body?.dataset.keyWait === 'title'
    && document.body.dataset.wait === 'key' && !document.getElementById('play-online').hidden);

// The page at a playable title of its own: 2, 3, 4, New game and Play
// online, no room, the link gone from its address, and its note saying why
// (the screenshot, if one is asked for, taken then); 2 plays.
async function assertPlayableTitle(page, why, screenshot) {
    await titleShown(page);
    assert.equal(await page.locator('#page-note').textContent(), why);
    for (const id of ['player-count', 'new-game', 'play-online']) {
        assert.equal(await page.locator(`#${id}`).isVisible(), true, `${id} shows`);
    }
    assert.equal(await page.locator('#any-key').isVisible(), false);
    assert.equal(await page.locator('#room').isVisible(), false);
    assert.equal(await page.locator('#overlay').textContent(), 'Tap or press a key to start');
    assert.equal(await page.evaluate(() => location.hash), '');
    if (screenshot) await page.screenshot({ path: join(shots, screenshot) });
    await page.click('#player-count [data-key="50"]');
    await page.waitForFunction(() => document.body.dataset.keyWait === 'instructions', null, { timeout: 10000 });
}

// A room made and ended by its host (Quit at the first roll).
async function endedRoom() {
    const host = await openDevice(browser, 'host', DESKTOP, { playerName: 'Ana' });
    await host.page.goto(`${server.origin}/`);
    await titleShown(host.page);
    await host.page.click('#play-online');
    const link = await host.page.getByRole('link', { name: 'Room link' }).getAttribute('href');
    await press(host.page, '2', ' ');
    await host.page.click('#quit');
    await host.page.click('#quit-yes');
    await host.page.waitForFunction(() => document.body.dataset.state === 'ended' && !document.getElementById('results').hidden);
    await host.context.close();
    return link;
}

describe('room links that lead nowhere, and links pasted into an open tab', { timeout: 300000 }, () => {
    const started = serverAndBrowser(webDir);
    before(() => ({ browser, server } = started));

    test('a stale room link: "This room has ended", at a playable title', async () => {
        const link = await endedRoom();
        const d = await openDevice(browser, 'phone', PHONE, { playerName: 'Ben' });
        await d.page.goto(link);
        await assertPlayableTitle(d.page, 'This room has ended', 'stale-room-link.png');
        assert.deepEqual(d.problems, []);
        await d.context.close();
    });

    test('a wrong room link: "No such room", at a playable title', async (t) => {
        for (const hash of ['#room=abcdefghijkmnpqrstuv', '#room=nonsense', '#room=']) {
            await t.test(hash, async () => {
                const d = await openDevice(browser, 'phone', PHONE, { playerName: 'Ben' });
                await d.page.goto(`${server.origin}/${hash}`);
                await assertPlayableTitle(d.page, 'No such room');
                assert.deepEqual(d.problems, []);
                await d.context.close();
            });
        }
    });

    test('a link pasted into a tab that plays: asked first while its game is unfinished, followed once answered', async () => {
        // A game's replay link, from a game played to its end in another tab.
        const other = await openDevice(browser, 'other', DESKTOP);
        await other.page.goto(`${server.origin}/`);
        await toFirstMove(other.page);
        await other.page.keyboard.press('q');
        await other.page.waitForFunction(() => document.body.dataset.state === 'ended');
        const replay = `#replay=${await journalLink(other.page)}`;
        await other.context.close();

        const d = await openDevice(browser, 'desktop', DESKTOP, { playerName: 'Ben' });
        await d.page.goto(`${server.origin}/`);
        await toFirstMove(d.page);
        const before = await d.page.evaluate(() => document.body.dataset.keyWaitNumber);
        await d.page.evaluate((h) => { location.hash = h; }, replay);
        await d.page.waitForFunction(() => document.getElementById('link-ask').open);
        assert.equal(await d.page.evaluate(() => location.hash), '', 'the address stays the game\'s until the answer');
        await d.page.click('#link-no');
        await d.page.keyboard.press('Space');  // the game goes on, and has the keyboard
        await d.page.waitForFunction((b) => document.body.dataset.keyWaitNumber !== b, before);
        await d.page.evaluate((h) => { location.hash = h; }, replay);
        await d.page.click('#link-yes');
        await d.page.waitForFunction(() => document.body?.dataset.replay === 'true', null, { timeout: 20000 });
        assert.equal(await d.page.evaluate(() => location.hash), replay);

        // A room link pasted over a replay: followed at once, nothing to lose.
        const host = await openDevice(browser, 'host', DESKTOP, { playerName: 'Ana' });
        await host.page.goto(`${server.origin}/`);
        await titleShown(host.page);
        await host.page.click('#play-online');
        const room = await host.page.getByRole('link', { name: 'Room link' }).getAttribute('href');
        await d.page.evaluate((h) => { location.hash = h; }, new URL(room).hash);
        await noticed(host, 'Ben joined');
        await d.page.waitForFunction(() => document.body.dataset.room === 'taken you free free at 0');
        assert.deepEqual([...d.problems, ...host.problems], []);
        await d.context.close();
        await host.context.close();
    });

    test('a page older than the server is closed with a message asking for a reload, which it shows', async () => {
        const d = await openDevice(browser, 'old page', DESKTOP, { playerName: 'Ben' });
        // This page's socket offers the first version's subprotocol, as a page
        // loaded before the server was updated does.
        await d.context.addInitScript(() => {
            const Socket = WebSocket;
            window.WebSocket = class extends Socket {
                constructor(url) { super(url, 'quillmarsh.v1'); }
            };
        });
        await d.page.goto(`${server.origin}/#room=abcdefghijkmnpqrstuv`);
        await d.page.waitForFunction(() => /reload/.test(document.getElementById('page-note').textContent));
        assert.equal(await d.page.locator('#page-note').textContent(),
            'This page is older than the server: reload it to play online');
        await d.context.close();
    });
});
