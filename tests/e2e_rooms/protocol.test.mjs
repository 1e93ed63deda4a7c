// The rooms' protocol against the real server: seats, whose turn it is, one
// answer per key wait, what closes a connection (and never the server),
// Origin checks, restart after kill -9, expiry and the site's files. Every
// case runs with each store: the disk's journals on one server, and Redis
// shared by two servers, a room's devices spread over both.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { Device, room, seatWords } from './device.mjs';
import { REDIS_CLI, scratchFolder, startRedis, startServer } from './server.mjs';

// How a test starts the servers of a store (options: each server's), starts
// one more after a kill, and sees whether a room is kept.
const STORES = [
    {
        name: 'on the disk',
        async start(options = {}) {
            const data = scratchFolder();
            const nodes = [await startServer({ ...options, data })];
            return {
                nodes,
                urls: nodes.map((n) => n.socketUrl),
                async another() {
                    nodes.push(await startServer({ ...options, data }));
                    return nodes.at(-1);
                },
                // a line of the room in the log's segments
                kept: (code) => readdirSync(data).filter((f) => f.endsWith('.log'))
                    .some((f) => readFileSync(join(data, f), 'utf8').split('\n').some((l) => l.startsWith(`${code} `))),
                stop: () => Promise.all(nodes.map((n) => n.stop())),
            };
        },
    },
    {
        name: 'in Redis, on two servers',
        async start(options = {}) {
            const redis = await startRedis();
            const nodes = [];
            const another = async () => {
                nodes.push(await startServer({ ...options, redis: redis.socket }));
                return nodes.at(-1);
            };
            await another();
            await another();
            const cli = (...args) => execFileSync(REDIS_CLI, ['-s', redis.socket, ...args], { encoding: 'utf8' }).trim();
            return {
                nodes,
                urls: nodes.map((n) => n.socketUrl),
                another,
                kept: (code) => cli('EXISTS', `quillmarsh:room:${code}`) === '1',
                secondsLeft: (code) => Number(cli('TTL', `quillmarsh:room:${code}`)),
                async stop() {
                    await Promise.all(nodes.map((n) => n.stop()));
                    await redis.stop();
                },
            };
        },
    },
];

const keyOf = (wait) => (m) => m.type === 'key' && m.wait === wait;

// Answers key waits with the host (and guests by seat) until the game waits
// for `player`; returns that wait. A device answers once its own server has
// said the game is at that wait (with two servers, one may hear it first).
async function playUntil(devices, player, { count = 50, from } = {}) {
    let w = from ?? await devices[0].next('wait');
    for (let i = 0; i < 200; ++i) {
        if (w.player === player && w.kind !== 'title' && w.kind !== 'instructions') return w;
        const who = w.player === 0 ? devices[0] : devices[w.player - 1] ?? devices[0];
        if (who !== devices[0]) await who.waitFor(w.wait);
        who.send({ type: 'key', wait: w.wait, codes: [w.kind === 'title' ? count : 32] });
        w = await devices[0].waitFor(w.wait + 1);
    }
    throw new Error(`player ${player} never had a turn`);
}

// What the raw upgrade request gets: the status line's code.
function upgrade(port, headers) {
    return new Promise((resolve, reject) => {
        const req = request({
            host: '127.0.0.1', port, path: '/rooms',
            headers: {
                Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13',
                'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==', ...headers,
            },
        });
        req.on('upgrade', (res, socket) => { socket.destroy(); resolve(res.statusCode); });
        req.on('response', (res) => { res.resume(); resolve(res.statusCode); });
        req.on('error', reject);
        req.end();
    });
}

function get(port, path) {
    return new Promise((resolve, reject) => {
        request({ host: '127.0.0.1', port, path }, (res) => {
            let body = '';
            res.on('data', (c) => { body += c; });
            res.on('end', () => resolve({ status: res.statusCode, type: res.headers['content-type'], body }));
        }).on('error', reject).end();
    });
}

for (const store of STORES) describe(`rooms ${store.name}`, () => {
    let rooms;
    let server; // the first server; `urls` every server's socket, `last` the last one's
    let urls;
    let last;
    const site = scratchFolder('site');
    before(async () => {
        writeFileSync(join(site, 'index.html'), '<!doctype html><title>site</title>');
        mkdirSync(join(site, 'sub'));
        writeFileSync(join(site, 'sub', 'game.wasm'), 'wasm');
        // Away after 2 s (30 s by default), five devices a room (16).
        rooms = await store.start({ site, extra: ['--away-seconds', '2', '--room-devices', '5'] });
        [server] = rooms.nodes;
        urls = rooms.urls;
        last = urls.at(-1);
    });
    after(() => rooms.stop());

    test('seats are taken in order, a device past the fourth watches, and every device is named', async () => {
        const { host, guests } = await room(urls, 4);
        assert.deepEqual(guests.map((g) => seatWords(g.state.seats)), [
            ['taken', 'you', 'free', 'free'],
            ['taken', 'taken', 'you', 'free'],
            ['taken', 'taken', 'taken', 'you'],
            ['taken', 'taken', 'taken', 'taken'],
        ]);
        assert.ok(guests.slice(0, 3).every((g) => g.state.host === false && /^[a-z2-9]{26}$/.test(g.welcome.token)));
        assert.equal(guests[3].welcome.token, undefined, 'a watcher has no seat to come back to');
        const seen = await host.next((m) => m.type === 'seats' && m.seats[3] !== null);
        assert.deepEqual(seatWords(seen.seats), ['you', 'taken', 'taken', 'taken']);
        assert.deepEqual(seen.seats.map((s) => s.name), ['host', 'guest 1', 'guest 2', 'guest 3']);
        assert.deepEqual(await host.next((m) => m.type === 'notice' && m.seat === 0),
            { type: 'notice', what: 'joined', name: 'guest 4', seat: 0 });
    });

    test('only the seat whose turn it is answers, once per key wait, and every device hears the key', async () => {
        const { host, guests: [guest] } = await room(urls, 1);
        const title = await host.waitFor(0);
        assert.deepEqual([title.kind, title.player], ['title', 0]);
        guest.send({ type: 'key', wait: 0, codes: [51] });
        assert.match((await guest.next('refused')).reason, /host's turn/);
        host.send({ type: 'key', wait: 0, codes: [51] }); // three players; seat 3 is nobody's
        for (const d of [host, guest]) assert.deepEqual(await d.next(keyOf(0)), { type: 'key', wait: 0, codes: [51] });
        host.send({ type: 'key', wait: 0, codes: [51] }); // again: already answered
        const dup = await host.next('refused');
        assert.equal(dup.wait, 0);
        assert.match(dup.reason, /not the one the game is at/);
        host.send({ type: 'key', wait: 99, codes: [32] }); // not yet
        assert.match((await host.next('refused')).reason, /not the one/);

        const turn2 = await playUntil([host, guest], 2);
        host.send({ type: 'key', wait: turn2.wait, codes: [32] });
        assert.match((await host.next('refused')).reason, /player 2's turn/);
        await guest.waitFor(turn2.wait);
        guest.send({ type: 'key', wait: turn2.wait, codes: [0, 81] }); // a two-code key
        assert.deepEqual((await host.next(keyOf(turn2.wait))).codes, [0, 81]);
        // Page Down ends the turn's wait as q does: the game is over for all.
        for (const d of [host, guest]) await d.next('ended');
        guest.send({ type: 'key', wait: turn2.wait + 1, codes: [32] });
        assert.match((await guest.next('refused')).reason, /game is over/);
    });

    test('a device on two connections (through two servers, where there are two) answers each key wait once', async () => {
        const { host, code, token } = await room(urls); // four players, every seat the host's
        const twin = await Device.open(last);
        twin.send({ type: 'rejoin', room: code, token, name: 'host' });
        await twin.next('room');
        const rounds = 12;
        for (let n = 0; n < rounds; ++n) {
            await Promise.all([host.waitFor(n), twin.waitFor(n)]);
            const codes = [n === 0 ? 52 : 32];
            host.send({ type: 'key', wait: n, codes });
            twin.send({ type: 'key', wait: n, codes });
            await Promise.all([host.next(keyOf(n)), twin.next(keyOf(n))]);
        }
        // A key no wait takes, refused after everything before it on each connection.
        const marker = (m) => m.type === 'refused' && m.wait === 999999;
        for (const d of [host, twin]) d.send({ type: 'key', wait: 999999, codes: [32] });
        await Promise.all([host.next(marker), twin.next(marker)]);
        const left = [...host.messages, ...twin.messages];
        assert.deepEqual(left.filter((m) => m.type === 'key'), []); // no key heard twice
        for (let n = 0; n < rounds; ++n) {
            const refused = left.filter((m) => m.type === 'refused' && m.wait === n);
            assert.equal(refused.length, 1, `key wait ${n}: ${JSON.stringify(refused)}`);
            assert.match(refused[0].reason, /not the one the game is at/);
        }
    });

    test('seats nobody holds are played on the host\'s device', async () => {
        const { host, guests: [guest] } = await room(urls, 1);
        const turn3 = await playUntil([host, guest], 3, { count: 51 });
        await guest.waitFor(turn3.wait);
        guest.send({ type: 'key', wait: turn3.wait, codes: [32] });
        assert.match((await guest.next('refused')).reason, /player 3's turn/);
        host.send({ type: 'key', wait: turn3.wait, codes: [32] });
        await guest.next(keyOf(turn3.wait));
    });

    test('a device that leaves hands its seats to the host; the host alone ends the game', async () => {
        const { host, guests: [guest, other] } = await room(urls, 2);
        guest.send({ type: 'take_seat' }); // seat 4 as well, for two on one tablet
        await guest.next((m) => m.type === 'seats' && m.seats[3]?.yours);
        const turn2 = await playUntil([host, guest, other], 2, { count: 52 });
        guest.send({ type: 'leave' });
        assert.deepEqual(await guest.closed, { code: 1000, reason: 'left the room' });
        assert.deepEqual(seatWords((await host.next((m) => m.type === 'seats' && m.seats[1] === null && m.seats[2] !== null)).seats),
            ['you', 'free', 'taken', 'free']);
        assert.deepEqual(await other.next((m) => m.type === 'notice' && m.what === 'left'),
            { type: 'notice', what: 'left', name: 'guest 1', seat: 2 });
        host.send({ type: 'key', wait: turn2.wait, codes: [32] });
        await other.next(keyOf(turn2.wait));
        other.send({ type: 'quit' });
        assert.match((await other.next('refused')).reason, /only the host/);
        const turn = await host.waitFor(turn2.wait + 1);
        host.send({ type: 'quit' });
        assert.deepEqual((await other.next(keyOf(turn.wait))).codes, [113]);
        await other.next('ended');
    });

    test('a wrong room or token closes that connection with the reason', async () => {
        const { code } = await room(urls);
        const cases = [
            [{ type: 'join', room: 'abcdefghijkmnpqrstuv', name: '' }, 4004, 'no such room'],
            [{ type: 'rejoin', room: code, token: 'abcdefghijkmnpqrstuvwxyz23', name: '' }, 4003, 'wrong token'],
            [{ type: 'join', room: '../../etc/passwd', name: '' }, 1007, 'malformed message: "room" is not a well-formed room'],
            [{ type: 'key', wait: 0, codes: [32] }, 1007, 'join a room first'],
        ];
        for (const [message, closeCode, reason] of cases) {
            const d = await Device.open(last); // where the room may not be held yet
            d.send(message);
            assert.deepEqual(await d.closed, { code: closeCode, reason }, JSON.stringify(message));
        }
    });

    test('an oversized, malformed or binary message or a flood closes only that connection', async () => {
        const { host, code } = await room(urls);
        const cases = [
            ['x'.repeat(2048), 1009, 'message larger than 1 KiB'],
            ['{"type":"create","name":""', 1007, 'malformed message: not JSON'],
            ['[1,2]', 1007, 'malformed message: a message is a JSON object'],
            [JSON.stringify({ type: 'join', room: code, extra: 1 }), 1007, 'malformed message: unknown field "extra"'],
            [JSON.stringify({ type: 'key', wait: 0, codes: [0] }), 1007,
                'malformed message: "codes" must be one code 1-255, or 0 and a scan code 1-255'],
            [new Uint8Array([1, 2, 3]), 1007, 'messages are JSON text'],
        ];
        for (const [text, closeCode, reason] of cases) {
            const d = await Device.open(last);
            d.ws.send(text);
            assert.deepEqual(await d.closed, { code: closeCode, reason }, String(text).slice(0, 40));
        }
        const flooder = await Device.open(last);
        flooder.send({ type: 'join', room: code, name: 'flood' });
        await flooder.next('room');
        for (let i = 0; i < 100; ++i) flooder.send({ type: 'key', wait: 5, codes: [32] });
        assert.deepEqual(await flooder.closed, { code: 4008, reason: 'too many messages' });
        // The server and the room go on.
        host.send({ type: 'key', wait: 0, codes: [50] });
        assert.deepEqual((await host.next(keyOf(0))).codes, [50]);
    });

    test('names: kept as text, markup too; one too long or with a control character refused', async () => {
        const { host, guests: [guest], code } = await room(urls, 1);
        const closes = [
            [{ type: 'create', name: 'x'.repeat(21) }, 'malformed message: a name is at most 20 characters'],
            [{ type: 'join', room: code, name: 'Ben\u001b[31m' }, 'malformed message: a name holds no control characters'],
            [{ type: 'join', room: code, name: 'Ben\u0085' }, 'malformed message: a name holds no control characters'],
            [{ type: 'join', room: code, name: ' Ben' }, 'malformed message: a name has no blank at either end'],
        ];
        for (const [message, reason] of closes) {
            const d = await Device.open(last);
            d.send(message);
            assert.deepEqual(await d.closed, { code: 1007, reason }, JSON.stringify(message));
        }
        guest.send({ type: 'name', name: '<img src=x onerror=alert(1)>' });
        assert.match((await guest.next('refused')).reason, /at most 20 characters/);
        guest.send({ type: 'name', name: '<b>Ben</b> & Jo' });
        const renamed = await host.next((m) => m.type === 'seats' && m.seats[1]?.name === '<b>Ben</b> & Jo');
        assert.equal(renamed.seats[0].name, 'host');
        const watcher = await Device.open(last);
        watcher.send({ type: 'join', room: code, name: 'Zoë' });
        await watcher.next('room');
        assert.deepEqual(await host.next((m) => m.type === 'notice' && m.name === 'Zoë'),
            { type: 'notice', what: 'joined', name: 'Zoë', seat: 3 });
    });

    test('a room takes so many devices; one past them is refused plainly, a seat always comes back', async () => {
        const { host, guests, code, token } = await room(urls[0], 4); // five devices: the limit
        const sixth = await Device.open(urls[0]);
        sixth.send({ type: 'join', room: code, name: 'late' });
        assert.deepEqual(await sixth.closed, { code: 4014, reason: 'the room is full' });
        const twin = await Device.open(urls[0]);
        twin.send({ type: 'rejoin', room: code, token, name: 'host' });
        assert.equal((await twin.next('room')).seats[0].yours, true);
        for (const d of [host, twin, ...guests]) d.close();
    });

    test('the host away: its rights pass on, and its seat is played for at its turn, not before, and by no watcher or other room', async () => {
        // Every device on one server: one that sees the host leave judges it away.
        const { host, guests: [guest, watcher], code, token } = await room([urls[0]], 2);
        const other = await room([urls[0]], 1); // another room, its seat 2 held
        const turn1 = await playUntil([host, guest], 1, { count: 50 }); // the third device watches
        await watcher.next((m) => m.type === 'seats' && m.players === 2 && m.seats[2] === null);
        host.close();
        const asks = (d, seat = 1) => { d.send({ type: 'play_for', seat }); return d.next('refused'); };
        assert.match((await asks(guest)).reason, /has not been away 2 s/, 'too early');
        assert.match((await asks(watcher)).reason, /only a device with a seat in this room/);
        assert.match((await asks(other.guests[0])).reason, /not seat 1's turn|has not been away/);
        assert.deepEqual(await guest.next((m) => m.type === 'notice' && m.what === 'away', 5000),
            { type: 'notice', what: 'away', name: 'host', seat: 1 });
        const passed = await guest.next((m) => m.type === 'seats' && m.host === true, 5000);
        assert.equal(passed.host_seat, 2);
        assert.equal(passed.seats[0].away, true);
        assert.deepEqual(await watcher.next((m) => m.type === 'notice' && m.what === 'host'),
            { type: 'notice', what: 'host', name: 'guest 1', seat: 2 });
        assert.match((await asks(watcher)).reason, /only a device with a seat in this room/);
        guest.send({ type: 'play_for', seat: 1 });
        assert.deepEqual(await watcher.next((m) => m.type === 'notice' && m.what === 'plays_for'),
            { type: 'notice', what: 'plays_for', name: 'guest 1', seat: 1 });
        watcher.send({ type: 'key', wait: turn1.wait, codes: [32] });
        assert.match((await watcher.next('refused')).reason, /player 1's turn/, 'a watcher never answers');
        guest.send({ type: 'key', wait: turn1.wait, codes: [32] });
        await watcher.next(keyOf(turn1.wait));
        // The host comes back: its seat is its own again from the next key wait.
        const back = await Device.open(urls[0]);
        back.send({ type: 'rejoin', room: code, token, name: 'host' });
        const state = await back.next('room');
        assert.equal(state.host, false, 'the host\'s rights stay where they passed');
        assert.equal(state.seats[0].played_by?.name, 'guest 1');
        assert.deepEqual(await watcher.next((m) => m.type === 'notice' && m.what === 'back'),
            { type: 'notice', what: 'back', name: 'host', seat: 1 });
        // The key wait it came back at is still played for; the next is its own.
        const cameBackAt = await back.next('wait');
        guest.send({ type: 'key', wait: cameBackAt.wait, codes: [32] });
        await watcher.next((m) => m.type === 'notice' && m.what === 'seat_back', 5000);
        const mine = await playUntil([back, guest], 1, { from: await back.waitFor(cameBackAt.wait + 1) });
        back.send({ type: 'key', wait: mine.wait, codes: [32] });
        await watcher.next(keyOf(mine.wait));
        for (const d of [back, guest, watcher, other.host, ...other.guests]) d.close();
    });

    test('a rematch: refused from a watcher, asked by a guest, started by the host once, the same seats and a new seed', async () => {
        const { host, guests: [guest, watcher], code } = await room([urls[0], last, last], 2);
        const turn = await playUntil([host, guest], 1, { count: 50 });
        guest.send({ type: 'rematch', game: 1 });
        assert.match((await guest.next('refused')).reason, /not over/);
        host.send({ type: 'quit' });
        assert.deepEqual((await guest.next(keyOf(turn.wait))).codes, [113]);
        for (const d of [host, guest, watcher]) await d.next('ended');
        watcher.send({ type: 'rematch', game: 1 });
        assert.match((await watcher.next('refused')).reason, /a watcher asks for no rematch/);
        guest.send({ type: 'rematch', game: 1 });
        assert.deepEqual(await host.next((m) => m.type === 'notice' && m.what === 'rematch'),
            { type: 'notice', what: 'rematch', name: 'guest 1', seat: 2 });
        host.send({ type: 'rematch', game: 1 });
        host.send({ type: 'rematch', game: 1 }); // twice at once: one game
        const next = await Promise.all([host, guest, watcher].map((d) => d.next((m) => m.type === 'room' && m.game === 2)));
        for (const m of next) {
            assert.deepEqual([m.keys, m.ended, m.players, m.seed === host.state.seed], [[], false, 0, false]);
            assert.deepEqual(m.seats.map((s) => s?.name ?? null), ['host', 'guest 1', null, null]);
        }
        assert.match((await host.next('refused')).reason, /game 1 is not the room's last/);
        // Each device's messages of the first game are behind it now.
        for (const d of [host, guest, watcher]) d.messages.length = 0;
        host.send({ type: 'key', wait: 0, codes: [50] });
        await guest.next(keyOf(0));
        // A finished room takes nobody new; the people in it come back to it.
        host.send({ type: 'key', wait: 1, codes: [32] });
        await host.waitFor(2);
        host.send({ type: 'quit' });
        await guest.next((m) => m.type === 'ended');
        const late = await Device.open(last);
        late.send({ type: 'join', room: code, name: 'late' });
        assert.deepEqual(await late.closed, { code: 4010, reason: 'the room has ended' });
    });

    test('the socket is open to the site\'s own pages and to non-browsers, with our subprotocol', async () => {
        const ours = { 'Sec-WebSocket-Protocol': 'quillmarsh.v2' };
        assert.equal(await upgrade(server.port, { ...ours, Origin: server.origin }), 101);
        assert.equal(await upgrade(server.port, ours), 101);
        assert.equal(await upgrade(server.port, { ...ours, Origin: 'http://evil.example' }), 403);
        assert.equal(await upgrade(server.port, { ...ours, Origin: `http://localhost:${server.port}` }), 403);
        assert.equal(await upgrade(server.port, { Origin: server.origin }), 400);
        assert.equal(await upgrade(server.port, { 'Sec-WebSocket-Protocol': 'quillmarsh.v3' }), 400);
    });

    test('a page of the first version is let in only to be told to reload', async () => {
        const old = await Device.open(last, 'quillmarsh.v1');
        old.send({ type: 'create' });
        assert.deepEqual(await old.closed,
            { code: 1000, reason: 'This page is older than the server: reload it to play online' });
        assert.deepEqual(old.messages, []);
    });

    test('the site\'s files, and nothing outside it', async () => {
        const index = await get(server.port, '/');
        assert.equal(index.status, 200);
        assert.equal(index.type, 'text/html; charset=utf-8');
        assert.equal((await get(server.port, '/sub/game.wasm')).type, 'application/wasm');
        // A page learns that this host has rooms.
        assert.deepEqual(JSON.parse((await get(server.port, '/rooms.json')).body), { protocol: 'quillmarsh.v2' });
        for (const path of ['/../index.html', '/sub/%2e%2e/%2e%2e/etc/passwd', '/%2e%2e%2fetc/passwd', '/nothing.js', '/sub/..%5c..%5cetc']) {
            assert.equal((await get(server.port, path)).status, 404, path);
        }
    });
});

for (const store of STORES) describe(`a server ${store.name} killed`, () => {
    test('another one (or the same started again) keeps every acknowledged key and seat', async () => {
        const rooms = await store.start();
        const { host, guests: [guest], code, token } = await room(rooms.urls, 1);
        const turn2 = await playUntil([host, guest], 2);
        await guest.waitFor(turn2.wait);
        guest.send({ type: 'key', wait: turn2.wait, codes: [32] });
        await host.next(keyOf(turn2.wait)); // acknowledged: stored before it is sent
        const acknowledged = turn2.wait + 1;
        await rooms.nodes[0].stop('SIGKILL');
        const server = await rooms.another();
        try {
            const back = await Device.open(server.socketUrl);
            back.send({ type: 'rejoin', room: code, token, name: 'host' });
            const welcome = await back.next('welcome');
            assert.equal(welcome.token, undefined); // a token is given once
            const state = await back.next('room');
            assert.equal(state.keys.length, acknowledged);
            assert.deepEqual(state.keys.at(-1), [turn2.wait, 32]);
            assert.deepEqual(seatWords(state.seats), ['you', 'taken', 'free', 'free']);
            const g = await Device.open(server.socketUrl);
            g.send({ type: 'rejoin', room: code, token: guest.welcome.token, name: 'guest 1' });
            assert.deepEqual(seatWords((await g.next('room')).seats), ['taken', 'you', 'free', 'free']);
            // and the game goes on from where it was
            const w = await back.waitFor(turn2.wait + 1);
            assert.equal(w.kind === 'title', false);
        } finally {
            await rooms.stop();
        }
    });
});

// Rooms of a host alone (the host plays the seats nobody holds).
async function openRooms(url, count) {
    const rooms = [];
    for (let i = 0; i < count; ++i) rooms.push({ ...(await room(url)), acknowledged: [] });
    return rooms;
}

// The host answers each key wait as soon as it comes, up to `keys` keys;
// r.wait is then the wait the game is at. Every key a host hears is
// acknowledged: kept before it is sent.
async function play(r, keys) {
    try {
        let w = r.wait ?? await r.host.next('wait');
        for (let k = 0; k < keys && w.kind !== 'win'; ++k) {
            const codes = [w.kind === 'title' ? 52 : 32];
            r.host.send({ type: 'key', wait: w.wait, codes });
            await r.host.next(keyOf(w.wait));
            r.acknowledged.push([w.wait, ...codes]);
            w = await r.host.waitFor(w.wait + 1);
        }
        r.wait = w;
    } catch {
        // the server was killed
    }
}

// After a restart: each room holds every key its host heard, in order, and
// its game goes on.
async function assertKept(url, rooms) {
    for (const r of rooms) {
        const back = await Device.open(url);
        back.send({ type: 'rejoin', room: r.code, token: r.token, name: 'host' });
        const state = await back.next('room');
        assert.ok(state.keys.length >= r.acknowledged.length, `${r.code}: ${state.keys.length} keys kept of ${r.acknowledged.length} acknowledged`);
        assert.deepEqual(state.keys.slice(0, r.acknowledged.length), r.acknowledged);
        if (!state.ended && state.keys.length > 0) await back.waitFor(state.keys.at(-1)[0] + 1);
        back.close();
    }
}

describe('a server on the disk killed during a burst of keys from many rooms', () => {
    test('loses no acknowledged key, with its log in many segments', async () => {
        const data = scratchFolder();
        const extra = ['--segment-bytes', '2048'];
        let server = await startServer({ data, extra });
        let rooms;
        try {
            rooms = await openRooms(server.socketUrl, 24);
            for (const r of rooms) play(r, 30);
            const heard = () => rooms.reduce((n, r) => n + r.acknowledged.length, 0);
            while (heard() < 240) await new Promise((resolve) => setTimeout(resolve, 2));
        } finally {
            await server.stop('SIGKILL');
        }
        await Promise.all(rooms.map((r) => r.host.closed)); // every message it heard is in
        assert.ok(readdirSync(data).filter((f) => f.endsWith('.log')).length > 1);
        server = await startServer({ data, extra });
        try {
            await assertKept(server.socketUrl, rooms);
        } finally {
            await server.stop();
        }
    });

    // A room belongs to one of the server's rooms' threads by its code: a
    // server with another number of them finds every room, and plays on.
    test('loses no acknowledged key when started again with another number of rooms\' threads', async () => {
        const data = scratchFolder();
        let server = await startServer({ data, extra: ['--room-threads', '4'] });
        let rooms;
        try {
            rooms = await openRooms(server.socketUrl, 16);
            for (const r of rooms) play(r, 20);
            const heard = () => rooms.reduce((n, r) => n + r.acknowledged.length, 0);
            while (heard() < 160) await new Promise((resolve) => setTimeout(resolve, 2));
        } finally {
            await server.stop('SIGKILL');
        }
        await Promise.all(rooms.map((r) => r.host.closed));
        for (const threads of ['3', '1']) {
            server = await startServer({ data, extra: ['--room-threads', threads] });
            try {
                await assertKept(server.socketUrl, rooms);
                for (const r of rooms) {
                    r.host = await Device.open(server.socketUrl);
                    r.host.send({ type: 'rejoin', room: r.code, token: r.token, name: 'host' });
                    const state = await r.host.next('room');
                    r.acknowledged = state.keys;
                    r.wait = state.ended ? { kind: 'win' } : undefined;
                }
                await Promise.all(rooms.map((r) => play(r, 3)));
                for (const r of rooms) r.host.close();
            } finally {
                await server.stop('SIGKILL');
            }
        }
    });

    // In one segment the expired rooms' lines stay beside the others'; in
    // small ones the segments they filled are compacted.
    for (const segmentBytes of [8 << 20, 1024]) {
        test(`a room that expired stays gone, the others keep every key (segments of ${segmentBytes} bytes)`, async () => {
            const data = scratchFolder();
            const extra = ['--segment-bytes', String(segmentBytes), '--finished-seconds', '1'];
            let server = await startServer({ data, extra });
            const rooms = await openRooms(server.socketUrl, 8);
            const [ending, going] = [rooms.slice(0, 4), rooms.slice(4)];
            try {
                // the rooms that go on hold most of what the first segment keeps
                await Promise.all(rooms.map((r) => play(r, ending.includes(r) ? 6 : 25)));
                for (const r of ending) {
                    await playUntil([r.host], 1, { from: r.wait });
                    r.host.send({ type: 'quit' });
                }
                for (const r of ending) assert.equal((await r.host.closed).code, 4010);
                // keys kept after the rooms went: so was what says they went
                await Promise.all(going.map((r) => play(r, 10)));
            } finally {
                await server.stop('SIGKILL');
            }
            server = await startServer({ data, extra });
            try {
                for (const r of ending) {
                    const d = await Device.open(server.socketUrl);
                    d.send({ type: 'rejoin', room: r.code, token: r.token, name: 'host' });
                    assert.equal((await d.closed).code, 4004);
                }
                await assertKept(server.socketUrl, going);
            } finally {
                await server.stop();
            }
        });
    }

    test('journals kept a file a room are read, and moved into the log', async () => {
        const data = scratchFolder();
        const token = 'abcdefghijkmnpqrstuvwxyz23';
        const digest = createHash('sha256').update(token).digest('hex');
        const code = 'abcdefghijkmnpqrstuv';
        writeFileSync(join(data, `${code}.journal`),
            `quillmarsh-room 1 1700000000 ${Math.floor(Date.now() / 1000)}\njoin ${digest} 1\nkey 0 52\nkey 1 32\n`);
        for (let round = 0; round < 2; ++round) {
            const server = await startServer({ data });
            try {
                const back = await Device.open(server.socketUrl);
                back.send({ type: 'rejoin', room: code, token, name: 'host' });
                assert.deepEqual((await back.next('room')).keys, [[0, 52], [1, 32]]);
                await back.waitFor(2);
                assert.equal(existsSync(join(data, `${code}.journal`)), false);
            } finally {
                await server.stop('SIGKILL');
            }
        }
    });
});

// Waits for done() to come true, at most ms (a segment deleted while it
// is read is looked at again).
async function gone(done, ms) {
    const until = Date.now() + ms;
    const now = () => {
        try {
            return done();
        } catch (e) {
            if (e.code === 'ENOENT') return false;
            throw e;
        }
    };
    while (!now()) {
        assert.ok(Date.now() < until, `still there after ${ms} ms`);
        await new Promise((resolve) => setTimeout(resolve, 20));
    }
}

for (const store of STORES) describe(`finished rooms ${store.name}`, () => {
    test('expire, their journals with them', async () => {
        const rooms = await store.start({ extra: ['--finished-seconds', '1'] });
        try {
            const { host, code, token } = await room(rooms.urls);
            await playUntil([host], 1);
            assert.equal(rooms.kept(code), true);
            // Redis itself removes a room nothing happens in for a day.
            if (rooms.secondsLeft) assert.ok(rooms.secondsLeft(code) > 86000, String(rooms.secondsLeft(code)));
            host.send({ type: 'quit' });
            await host.next('ended');
            assert.deepEqual(await host.closed, { code: 4010, reason: 'the room has expired' });
            const d = await Device.open(rooms.urls.at(-1));
            d.send({ type: 'rejoin', room: code, token, name: 'host' });
            assert.equal((await d.closed).code, 4004);
            // The server forgets the room at once; the disk store's writer
            // lets go of its lines in its own time, a moment later.
            await gone(() => !rooms.kept(code), 10000);
        } finally {
            await rooms.stop();
        }
    });
});
