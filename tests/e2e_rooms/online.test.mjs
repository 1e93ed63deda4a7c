// A whole online game in three browser contexts on one real server: each
// device answers only its own seat, keys and taps out of turn do nothing,
// every device's canvas is the same at every key wait; a late joiner
// watches and catches up, a device offline at its own turn says it is
// reconnecting (never that it waits for itself), a device offline for 10 s
// comes back to its seat, and the server killed with kill -9 and started
// again loses nothing. The game goes on to
// its farewell. The same game again on two servers sharing one redis-server
// behind a load balancer, the devices' sockets on both: there, one server is
// killed with kill -9 and its devices reconnect, through the same address,
// to the other.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchChromium } from '../e2e_web/browser.mjs';
import { TEXTS } from '../e2e_web/texts.mjs';
import { startBalancer } from './balancer.mjs';
import {
    allAt, answer, assertSameScreens, DESKTOP, localWait, openDevice as openBrowserDevice, PHONE, roomOf as room,
    waitUntil,
} from './pages.mjs';
import { scratchFolder, startRedis, startServer } from './server.mjs';

const webDir = process.env.QUILL_WEB_DIR ?? '../../build-web/site';
const shots = process.env.QUILL_SCREENSHOTS ?? scratchFolder('shots');
const FAREWELL_TIMEOUT = 240000;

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

const NAMES = { host: 'Ana', second: 'Ben', phone: 'Cy', late: 'Dee' };
const openDevice = (name, options) => openBrowserDevice(browser, name, options, { playerName: NAMES[name] });

// Tries every way to answer on a device whose turn it is not: nothing
// reaches the game.
async function tryOutOfTurn(d, n) {
    assert.equal(await d.page.locator('#any-key').isDisabled(), true, `${d.name}'s large button at wait ${n}`);
    assert.match(await d.page.locator('#any-key').textContent(), /^(Ana|Ben|Cy)'s turn$/);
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

    test('at the title only the host answers; the others wait for the host by name', async () => {
        const [host, second, phone] = devices;
        await allAt(devices, 0);
        for (const d of [second, phone]) {
            assert.equal(await d.page.locator('#player-count').isVisible(), false);
            assert.equal(await d.page.locator('#any-key').textContent(), "Ana's turn");
            await d.page.keyboard.press('3');
        }
        await phone.page.screenshot({ path: join(shots, `${site.shots}phone-waiting-title.png`) });
        await host.page.click('#player-count [data-key="51"]');
        n = 1;
        await allAt(devices, 1);
        assert.deepEqual((await localWait(phone)).kind, 'instructions');
    });

    test('ten key waits, each answered by its seat alone, the screens the same', async () => {
        const start = n;
        await play(devices, async () => n >= start + 10);
        await devices[2].page.screenshot({ path: join(shots, `${site.shots}phone-at-${n}.png`) });
    });

    test('a device joining late watches and catches up to the same screen', async () => {
        const late = await openDevice('late', PHONE);
        await late.page.goto(await devices[0].page.getByRole('link', { name: 'Room link' }).getAttribute('href'));
        await allAt([late], n, 30000);
        assert.match(await room(late), /^taken taken taken free at /);
        await assertSameScreens([...devices, late], n);
        // It leaves: its page is at a title of its own, and the seats are as they were.
        await late.page.click('#leave-room');
        await late.page.waitForFunction(() => location.hash === '' && document.body?.dataset.keyWait === 'title');
        assert.match(await room(devices[0]), /^you taken taken free/);
        await late.context.close();
    });

    test('a device offline at its own turn says it is reconnecting, not that it waits for itself', async () => {
        const second = devices[1];
        await play(devices, async () => (await answerer(n)) === second);
        await second.context.setOffline(true);
        await second.page.waitForFunction(() => document.getElementById('any-key').textContent === 'Reconnecting…');
        assert.equal(await second.page.locator('#any-key').isDisabled(), true);
        assert.equal(await second.page.locator('#room-note').textContent(), 'Reconnecting…');
        await second.context.setOffline(false);
        await second.page.waitForFunction(() => !document.getElementById('any-key').disabled, null, { timeout: 30000 });
    });

    test('a device offline for 10 s comes back to its seat and catches up', async () => {
        const second = devices[1];
        // From a key wait that is not the second seat's.
        await play(devices, async () => (await answerer(n)) !== second);
        await second.context.setOffline(true);
        const dropped = second.page.evaluate(() => new Promise((resolve) => {
            const check = () => (document.getElementById('room-note').textContent === 'Reconnecting…' ? resolve(true) : setTimeout(check, 50));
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
