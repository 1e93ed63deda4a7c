// Two server processes and one redis-server: a room's devices on different
// servers play one game; one server is killed (kill -9) mid-game, its
// devices come back on the other with their tokens, and the game goes on to
// its end, every device hearing the same keys.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { Device, room, seatWords } from './device.mjs';
import { startRedis, startServer } from './server.mjs';

// The keys a device knows: the room's on joining, then each one it hears.
const keysOf = (state, d) => [...state.keys, ...d.messages.filter((m) => m.type === 'key').map((m) => [m.wait, ...m.codes])];

test('a server killed mid-game leaves its devices to another, and the game goes on', async () => {
    const redis = await startRedis();
    const servers = [];
    try {
        const [a, b] = [await startServer({ redis: redis.socket }), await startServer({ redis: redis.socket })];
        servers.push(a, b);
        // The host and seat 3 on server a, seat 2 on server b.
        const { host, guests: [second, third], code, token } = await room([a.socketUrl, b.socketUrl, a.socketUrl], 2);
        const seats = [host, second, third]; // by seat; the title and instructions are the host's
        const states = new Map([[host, host.state], [second, second.state], [third, third.state]]);
        const killAt = 12;
        let killed = false;
        let acknowledged = 0;
        let n = 0; // the key wait the game is at
        const heardBySecond = [];
        for (let answered = 0; ; ++answered) {
            // The game's next report (a key the game does not take leaves it at the same wait).
            const m = await second.next((x) => x.type === 'wait' || x.type === 'ended', 20000);
            if (m.type === 'ended') break;
            assert.ok(answered < 5000, 'the game should end');
            n = m.wait;
            if (n >= killAt && !killed) {
                await a.stop('SIGKILL');
                killed = true;
                for (const [i, old] of [[0, host], [2, third]]) {
                    assert.equal((await old.closed).code, 1006); // the connection just ended
                    const back = await Device.open(b.socketUrl);
                    back.send({ type: 'rejoin', room: code, token: i === 0 ? token : third.welcome.token, name: i === 0 ? 'host' : 'guest 2' });
                    const welcome = await back.next('welcome');
                    assert.equal(welcome.token, undefined);
                    const state = await back.next('room');
                    // every key acknowledged before the kill is kept
                    assert.equal(state.keys.length, acknowledged);
                    assert.deepEqual(seatWords(state.seats), i === 0 ? ['you', 'taken', 'taken', 'free'] : ['taken', 'taken', 'you', 'free']);
                    seats[i] = back;
                    states.set(back, state);
                }
            }
            const who = m.player >= 1 && m.player <= 3 ? seats[m.player - 1] : seats[0];
            // A device answers once its own server says the game is at that wait.
            if (who !== second) await who.next((x) => x.type === 'wait' && x.wait === n, 20000);
            who.send({ type: 'key', wait: n, codes: [m.kind === 'title' ? 51 : 32] });
            const k = await second.next((x) => x.type === 'key', 20000);
            assert.equal(k.wait, n);
            heardBySecond.push([k.wait, ...k.codes]);
            acknowledged += 1;
        }
        assert.ok(killed && n > killAt + 5, `the game went on after the kill (ended at key wait ${n})`);
        for (const d of [seats[0], seats[2]]) await d.next('ended');
        for (const d of seats) assert.deepEqual(d.messages.filter((x) => x.type === 'refused'), []);
        assert.equal(heardBySecond.length, acknowledged);
        for (const d of [seats[0], seats[2]]) assert.deepEqual(keysOf(states.get(d), d), heardBySecond);
    } finally {
        await Promise.all(servers.map((s) => s.stop()));
        await redis.stop();
    }
});

test('a server that loses Redis stops, rather than take keys it cannot keep', async () => {
    const redis = await startRedis();
    const server = await startServer({ redis: redis.socket });
    try {
        const { host } = await room(server.socketUrl);
        await redis.stop();
        assert.deepEqual(await server.exited, { code: 1, signal: null });
        assert.match(server.stderr(), /lost Redis/);
        assert.equal((await host.closed).code, 1006);
    } finally {
        await server.stop();
        await redis.stop();
    }
});
