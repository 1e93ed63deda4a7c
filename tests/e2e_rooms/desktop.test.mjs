// The desktop game in a room with two pages, on one real server: the host's
// page makes the room, a second page and `quillmarsh --join` in a window
// under Xvfb take seats 2 and 3, and the three play a three-player game to
// its farewell. At every key wait the desktop's screen is the pages'
// canvas; each wait is answered by its own seat alone, the desktop's keys at
// another's turn doing nothing; its title names its seat and whose turn it
// is, and waiting for another it blocks in the OS; with the server killed
// (kill -9) at the desktop's first turn the title says it is reconnecting,
// and with the server started again the game goes on; the window closed a
// few key waits later and opened again on the same link is back at its
// seat, caught up. Then a second room, where q at the desktop's own turn
// ends the room's game on every device.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchChromium } from '../e2e_web/browser.mjs';
import { canvas } from '../e2e_web/records_page.mjs';
import { TEXTS } from '../e2e_web/texts.mjs';
import {
    blockedWithoutTimeout, focusGame, pictureDigest, pressKeys, savePng, screenshot, startDesktop, startGame, windowTitle,
} from './desktop_device.mjs';
import { allAt, answer, assertSameScreens, DESKTOP, localWait, openDevice, waitUntil } from './pages.mjs';
import { scratchFolder, startServer } from './server.mjs';

const webDir = process.env.QUILL_WEB_DIR ?? '../../build-web/site';
const shots = process.env.QUILL_SCREENSHOTS ?? scratchFolder('shots');
const ME = 'Quillmarsh Race \u2014 Cy, seat 3 (light cyan)';
const NAMES = ['Ana', 'Ben', 'Cy'];

let browser;
let server;
let desktop;
let data;

// The room's link, made by the host's page.
async function makeRoom(host) {
    await host.page.goto(`${server.origin}/`);
    await host.page.waitForFunction(() => document.body?.dataset.keyWait === 'title');
    await host.page.click('#play-online');
    const link = host.page.getByRole('link', { name: 'Room link' });
    await link.waitFor();
    return link.getAttribute('href');
}

async function openPage(name, playerName, href) {
    const d = await openDevice(browser, name, DESKTOP, { playerName });
    if (href) await d.page.goto(href);
    return d;
}

// The desktop's window shows the pages' screen of key wait n.
async function desktopAt(pages, n) {
    const want = await canvas(pages[0].page);
    let shot;
    try {
        await waitUntil(() => {
            shot = screenshot(desktop);
            return pictureDigest(shot) === want;
        }, `the desktop's screen at key wait ${n}`, 30000);
    } catch (error) {
        savePng(shot, join(shots, `desktop-mismatch-${n}.png`));
        throw error;
    }
    return shot;
}

async function titleBecomes(window, title) {
    try {
        await waitUntil(() => windowTitle(desktop, window) === title, `the title "${title}"`, 30000);
    } catch (error) {
        throw new Error(`${error.message}; it is "${windowTitle(desktop, window)}"`);
    }
}

// The seat whose turn it is at the room's wait, as the host's page knows it.
const turnOf = async (host) => Number(await host.page.evaluate(() => document.body.dataset.roomPlayer));

describe('the desktop in a room with two pages', { timeout: 900000 }, () => {
    before(async () => {
        browser = await launchChromium();
        data = scratchFolder();
        server = await startServer({ data, site: webDir });
        desktop = await startDesktop(scratchFolder('desktop'));
    });
    after(async () => {
        await browser?.close();
        await server?.stop();
        desktop?.stop();
    });

    let pages;
    let game;
    let window;
    let href;

    // A room of the host's page, a second page and the desktop, in seats 1 to 3.
    async function threeDevices() {
        const host = await openPage('host', 'Ana');
        href = await makeRoom(host);
        const second = await openPage('second', 'Ben', href);
        await second.page.waitForFunction(() => (document.body?.dataset.room ?? '').split(' ')[1] === 'you');
        game = startGame(desktop, ['--join', href, '--name', 'Cy']);
        window = await focusGame(desktop);
        pages = [host, second];
        await host.page.waitForFunction(() => (document.body?.dataset.room ?? '').startsWith('you taken taken free'));
    }

    test('the host makes a room; a page and the desktop join it by its link', async () => {
        await threeDevices();
        await titleBecomes(window, `${ME} \u2014 Ana's turn`);
        await allAt(pages, 0);
        await desktopAt(pages, 0);
    });

    test('at the title only the host answers: the desktop\'s 3 does nothing', async () => {
        pressKeys(desktop, '3', 'space');
        await pages[0].page.click('#player-count [data-key="51"]');
        await allAt(pages, 1);
        assert.equal((await localWait(pages[1])).kind, 'instructions');
        await desktopAt(pages, 1);
    });

    test('each key wait answered by its own seat, the desktop the same at each, through a server killed and started again, to the farewell', async () => {
        const [host] = pages;
        let n = 1;
        let crashed = false;
        let reopened = false;
        let shown = false;
        let mine = 0; // waits the desktop answered
        for (let step = 0; ; step += 1) {
            await allAt(pages, n, 60000);
            await assertSameScreens(pages, n);
            const shot = await desktopAt(pages, n);
            const player = await turnOf(host);
            const { kind } = await localWait(host);
            const whose = player === 3 ? 'Your turn' : `${NAMES[Math.max(player, 1) - 1]}'s turn`;
            await titleBecomes(window, `${ME} \u2014 ${whose}`);
            if (player === 3) {
                pressKeys(desktop, 'space');
                mine += 1;
            } else {
                if (kind === 'roll' && !shown) {
                    savePng(shot, join(shots, 'desktop-at-another-players-turn.png'));
                    shown = true;
                    // Waiting for the room, it blocks in the OS, woken only by the network.
                    await waitUntil(() => blockedWithoutTimeout(game.child.pid), 'the desktop blocked with no time limit', 10000);
                }
                // At a roll, the next wait is the same seat's move: keys the
                // desktop takes late cannot answer it either.
                if (kind === 'roll' && step % 3 === 0) pressKeys(desktop, 'space', 'q', 'Next', 'r');
                await answer(pages[player - 1] ?? host, step);
            }
            if (kind === 'win') break;
            n += 1;
            if (crashed && !reopened && player !== 3) {
                // The window closed, and opened again on the same link: back
                // at its seat, caught up.
                reopened = true;
                await allAt(pages, n, 60000);
                game.child.kill('SIGTERM');
                assert.deepEqual(await game.exited, { code: 0, signal: null });
                game = startGame(desktop, ['--join', href, '--name', 'Cy']);
                window = await focusGame(desktop);
                await desktopAt(pages, n);
            }
            if (!crashed && player === 3) {
                crashed = true;
                await allAt(pages, n, 60000);
                await server.stop('SIGKILL');
                await titleBecomes(window, `${ME} \u2014 Reconnecting\u2026`);
                server = await startServer({ data, site: webDir, listen: `127.0.0.1:${server.port}` });
            }
        }
        assert.equal(crashed, true, 'the server was killed mid-game');
        assert.equal(reopened, true, 'the window was closed and opened again mid-game');
        assert.ok(mine >= 10, `the desktop answered ${mine} of the ${n + 1} key waits`);
        assert.deepEqual(await game.exited, { code: 0, signal: null });
        assert.ok(game.out.endsWith(TEXTS.farewell), `the desktop's last output: ${JSON.stringify(game.out.slice(-80))}`);
        await Promise.all(pages.map((d) => d.page.waitForFunction(() => document.body?.dataset.state === 'ended', null, { timeout: 30000 })));
        assert.doesNotMatch(game.err, /refused/, 'the desktop sent no key out of turn');
        assert.deepEqual(pages.flatMap((d) => d.problems), []);
        await Promise.all(pages.map((d) => d.context.close()));
    });

    test('q at the desktop\'s own turn ends the room\'s game on every device', async () => {
        await threeDevices();
        const [host] = pages;
        await allAt(pages, 0);
        await host.page.click('#player-count [data-key="51"]');
        let n = 1;
        for (let step = 0; ; step += 1) {
            await allAt(pages, n, 60000);
            await desktopAt(pages, n);
            const player = await turnOf(host);
            if (player === 3) break;
            await answer(pages[player - 1] ?? host, step);
            n += 1;
        }
        await titleBecomes(window, `${ME} \u2014 Your turn`);
        pressKeys(desktop, 'q');
        assert.deepEqual(await game.exited, { code: 0, signal: null });
        assert.ok(game.out.endsWith(TEXTS.farewell));
        await Promise.all(pages.map((d) => d.page.waitForFunction(() => document.body?.dataset.state === 'ended', null, { timeout: 30000 })));
        assert.deepEqual(pages.flatMap((d) => d.problems), []);
    });
});

mkdirSync(shots, { recursive: true });
