// A whole online game in three browser contexts on one real server: each
// device answers only its own seat, keys and taps out of turn do nothing,
// every device's canvas is the same at every key wait; a late joiner catches
// up, a device offline for 10 s comes back to its seat, and the server
// killed with kill -9 and started again loses nothing. The game goes on to
// its farewell. The same game again on two servers sharing one redis-server
// behind a load balancer, the devices' sockets on both: there, one server is
// killed with kill -9 and its devices reconnect, through the same address,
// to the other.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchChromium } from '../e2e_web/browser.mjs';
import { canvas } from '../e2e_web/records_page.mjs';
import { TEXTS } from '../e2e_web/texts.mjs';
import { startBalancer } from './balancer.mjs';
import { scratchFolder, startRedis, startServer } from './server.mjs';

const webDir = process.env.QUILL_WEB_DIR ?? '../../build-web/site';
const shots = process.env.QUILL_SCREENSHOTS ?? scratchFolder('shots');
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const DESKTOP = { viewport: { width: 1024, height: 800 } };
const FAREWELL_TIMEOUT = 240000;

async function waitUntil(test, what, ms = 30000) {
    for (const end = Date.now() + ms; !test(); await new Promise((r) => setTimeout(r, 50))) {
        if (Date.now() > end) throw new Error(`not in ${ms} ms: ${what}`);
    }
}

// Where the pages are served and the rooms kept: `origin`, `crash()` (a
// server killed with kill -9, mid-game) and `stop()`.
const SITES = [
    {
        name: 'on one server',
        shots: '',
        async start() {
            const data = scratchFolder();
            let server = await startServer({ data, site: webDir });
            return {
                origin: server.origin,
                async crash() { // and started again at the same address
                    await server.stop('SIGKILL');
                    server = await startServer({ data, site: webDir, listen: `127.0.0.1:${server.port}` });
                },
                stop: () => server.stop(),
            };
        },
    },
    {
        name: 'on two servers sharing Redis, behind one address',
        shots: 'two-servers-',
        async start() {
            const redis = await startRedis();
            const servers = [await startServer({ redis: redis.socket, site: webDir }),
                await startServer({ redis: redis.socket, site: webDir })];
            const balancer = await startBalancer(servers.map((s) => s.port));
            return {
                origin: balancer.origin,
                // The server that holds the host's socket (the first one made) goes;
                // its devices come back through the same address to the other.
                async crash() {
                    const [gone, other] = servers.map((s) => s.port);
                    const onGone = balancer.roomSockets(gone);
                    assert.ok(onGone >= 1 && balancer.roomSockets(other) >= 1, 'devices on both servers');
                    await servers[0].stop('SIGKILL');
                    // (a socket the offline device left behind may still be open there too)
                    await waitUntil(() => balancer.roomSockets(other) >= devices.length, 'every device on the other server');
                },
                async stop() {
                    await balancer.stop();
                    await Promise.all(servers.map((s) => s.stop()));
                    await redis.stop();
                },
            };
        },
    },
];

let browser;
let server;
const devices = [];  // host, then seats 2 and 3 (the phone)

// One device: a browser context of its own, its page's errors kept.
async function openDevice(name, options) {
    const context = await browser.newContext(options);
    const page = await context.newPage();
    const device = { name, context, page, problems: [], touch: Boolean(options.hasTouch) };
    page.on('pageerror', (e) => device.problems.push(`${name}: ${e.message}`));
    page.on('console', (m) => {
        // The browser's own report of each try while the server is down.
        if (m.type() === 'error' && !/^WebSocket connection to .* failed: .*ERR_CONNECTION_REFUSED/.test(m.text())) {
            device.problems.push(`${name}: ${m.text()}`);
        }
    });
    return device;
}

const room = (d) => d.page.evaluate(() => document.body.dataset.room ?? '');

// The page's game at a key wait: its number, kind, and the server's wait.
const localWait = (d) => d.page.evaluate(() => ({
    number: Number(document.body.dataset.keyWaitNumber ?? -1),
    kind: document.body.dataset.keyWait,
    waiting: document.body.dataset.wait === 'key',
    state: document.body.dataset.state,
    room: document.body.dataset.room,
}));

// Waits until every device's game blocks at key wait n and knows the room
// is there too.
async function allAt(list, n, timeout = 60000) {
    try {
        await Promise.all(list.map((d) => d.page.waitForFunction((want) =>
            document.body?.dataset.wait === 'key' && document.body?.dataset.keyWaitNumber === String(want)
            && (document.body?.dataset.room ?? '').endsWith(` at ${want}`), n, { timeout })));
    } catch (error) {
        const where = await Promise.all(list.map(async (d) => `${d.name}: ${JSON.stringify(await localWait(d))}`));
        throw new Error(`not all at key wait ${n}: ${where.join('; ')}`, { cause: error });
    }
}

async function assertSameScreens(list, n) {
    const digests = await Promise.all(list.map((d) => canvas(d.page)));
    assert.equal(new Set(digests).size, 1, `the screens differ at key wait ${n}: ${list.map((d) => d.name)}`);
}

// A key by keyboard, the large button or a tap, in turn.
async function answer(d, i) {
    const how = i % 3;
    if (how === 0) await d.page.keyboard.press('Space');
    else if (how === 1) await d.page.click('#any-key');
    else if (d.touch) await d.page.tap('#screen');
    else await d.page.click('#screen');
}

// Tries every way to answer on a device whose turn it is not: nothing
// reaches the game.
async function tryOutOfTurn(d, n) {
    assert.equal(await d.page.locator('#any-key').isDisabled(), true, `${d.name}'s large button at wait ${n}`);
    assert.match(await d.page.locator('#any-key').textContent(), /^Player \d's turn$/);
    await d.page.keyboard.press('Space');
    await d.page.keyboard.press('q');
    if (d.touch) await d.page.tap('#screen');
    else await d.page.click('#screen');
}

// Which device holds the seat that answers wait n: the server's player for
// it, read from the host's page.
async function answerer(n) {
    const player = Number(await devices[0].page.evaluate(() => document.body.dataset.roomPlayer));
    assert.ok(player >= 0, `no player known at wait ${n}`);
    return player === 0 ? devices[0] : devices[player - 1] ?? devices[0];
}

let n = 0;   // the key wait the game is at
let won = false;
let step = 0;

// Plays key waits until `until` says stop (or the win's key ends the game),
// checking the screens and refusals at each.
async function play(list, until) {
    for (;;) {
        await allAt(list, n);
        await assertSameScreens(list, n);
        if (await until?.()) return;
        const who = await answerer(n);
        const others = list.filter((d) => d !== who);
        if (step % 4 === 0) {
            for (const d of others) await tryOutOfTurn(d, n);
        }
        const { kind } = await localWait(who);
        await answer(who, step++);
        if (kind === 'win') {
            won = true;
            return;
        }
        n += 1;
        if (step % 4 === 1) {
            // What the others tried changed nothing: the next wait is the
            // one after this key.
            await allAt(list, n);
        }
    }
}

for (const site of SITES) describe(`an online game on three devices, ${site.name}`, { timeout: 600000 }, () => {
    before(async () => {
        devices.length = 0;
        n = 0;
        won = false;
        step = 0;
        browser = await launchChromium();
        server = await site.start();
    });
    after(async () => {
        await browser?.close();
        await server?.stop();
    });

    test('the host makes a room and two devices join it by its link', async () => {
        devices.push(await openDevice('host', DESKTOP));
        const [host] = devices;
        await host.page.goto(`${server.origin}/`);
        await host.page.waitForFunction(() => document.body?.dataset.keyWait === 'title');
        await host.page.click('#play-online');
        const link = host.page.getByRole('link', { name: 'Room link' });
        await link.waitFor();
        const href = await link.getAttribute('href');
        assert.match(href, new RegExp(`^${server.origin}/#room=[a-z2-9]{20}$`));
        assert.equal(await host.page.locator('#play-online').isVisible(), false);
        await host.page.screenshot({ path: join(shots, `${site.shots}host-room-link.png`) });
        devices.push(await openDevice('second', DESKTOP), await openDevice('phone', PHONE));
        for (const [i, d] of devices.slice(1).entries()) {
            await d.page.goto(href);
            await d.page.waitForFunction((seat) => (document.body?.dataset.room ?? '').split(' ')[seat] === 'you', i + 1);
        }
        assert.equal(await room(devices[0]), 'you taken taken free at 0');
        assert.equal(await room(devices[2]), 'taken taken you free at 0');
    });

    test('at the title only the host answers; the others wait for player 1', async () => {
        const [host, second, phone] = devices;
        await allAt(devices, 0);
        for (const d of [second, phone]) {
            assert.equal(await d.page.locator('#player-count').isVisible(), false);
            assert.equal(await d.page.locator('#any-key').textContent(), "Player 1's turn");
            await d.page.keyboard.press('3');
        }
        await phone.page.screenshot({ path: join(shots, `${site.shots}phone-waiting-title.png`) });
        await host.page.click('#player-count [aria-label="3 players"]');
        n = 1;
        await allAt(devices, 1);
        assert.deepEqual((await localWait(phone)).kind, 'instructions');
    });

    test('ten key waits, each answered by its seat alone, the screens the same', async () => {
        const start = n;
        await play(devices, async () => n >= start + 10);
        await devices[2].page.screenshot({ path: join(shots, `${site.shots}phone-at-${n}.png`) });
    });

    test('a device joining late catches up to the same screen', async () => {
        const late = await openDevice('late', PHONE);
        await late.page.goto(await devices[0].page.getByRole('link', { name: 'Room link' }).getAttribute('href'));
        await allAt([late], n, 30000);
        assert.match(await room(late), /^taken taken taken you at /);
        await assertSameScreens([...devices, late], n);
        // It leaves: its seat goes back, and its page is at a title of its own.
        late.page.on('dialog', (dialog) => dialog.accept());
        await late.page.click('#leave-room');
        await late.page.waitForFunction(() => location.hash === '' && document.body?.dataset.keyWait === 'title');
        await devices[0].page.waitForFunction(() => document.body?.dataset.room.startsWith('you taken taken free'));
        await late.context.close();
    });

    test('a device offline for 10 s comes back to its seat and catches up', async () => {
        const second = devices[1];
        // From a key wait that is not the second seat's.
        await play(devices, async () => (await answerer(n)) !== second);
        await second.context.setOffline(true);
        const dropped = second.page.evaluate(() => new Promise((resolve) => {
            const check = () => (document.getElementById('room-status').textContent === 'Reconnecting…' ? resolve(true) : setTimeout(check, 50));
            check();
        }));
        const others = [devices[0], devices[2]];
        const offlineUntil = Date.now() + 10000;
        // The others play on until the second seat's turn comes.
        await play(others, async () => (await answerer(n)) === second || Date.now() > offlineUntil + 20000);
        await new Promise((r) => setTimeout(r, Math.max(0, offlineUntil - Date.now())));
        await second.context.setOffline(false);
        assert.equal(await Promise.race([dropped, new Promise((r) => setTimeout(() => r(false), 1000))]), true,
            'the page knew it was offline');
        await allAt(devices, n, 30000);
        assert.match(await room(second), /^taken you taken free at /);
        await assertSameScreens(devices, n);
    });

    test('a server killed with kill -9: the game goes on', async () => {
        await play(devices, async () => true);
        await server.crash();
        await allAt(devices, n, 30000);
        await assertSameScreens(devices, n);
    });

    test('to the farewell', { timeout: FAREWELL_TIMEOUT }, async () => {
        await play(devices);
        await Promise.all(devices.map((d) => d.page.waitForFunction(() => document.body?.dataset.state === 'ended', null, { timeout: 30000 })));
        const texts = await Promise.all(devices.map((d) => d.page.locator('#text-screen').textContent()));
        assert.deepEqual(texts, devices.map(() => TEXTS.farewell));
        assert.equal(won, true, 'the last key answered the win');
        assert.deepEqual(devices.flatMap((d) => d.problems), []);
    });
});

mkdirSync(shots, { recursive: true });
