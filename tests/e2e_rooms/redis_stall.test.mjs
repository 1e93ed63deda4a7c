// A stalled Redis against the real servers: a redis-server of the test's
// own stopped with SIGSTOP, its connections still open. Whatever a server
// then asks of it (a key, a join to a room it does not hold, a new room)
// goes unanswered past --redis-timeout-seconds, and the server behaves as
// for a lost connection: it stops with status 1, its devices' connections
// end, and once Redis goes on (SIGCONT) a server started again has every
// acknowledged key. And the warning about Redis's settings is one line.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { Device, room } from './device.mjs';
import { startRedis, startServer } from './server.mjs';

const TIMEOUT = ['--redis-timeout-seconds', '5'];

describe('a Redis stopped with SIGSTOP', () => {
    const asks = [
        ['a key', async ({ host, wait }) => host.send({ type: 'key', wait: wait.wait, codes: [32] })],
        ['a join to a room it does not hold', async ({ other, code }) => {
            const d = await Device.open(other.socketUrl);
            d.send({ type: 'join', room: code, name: 'guest' });
        }],
        ['a new room', async ({ other }) => {
            const d = await Device.open(other.socketUrl);
            d.send({ type: 'create', name: 'host' });
        }],
    ];
    for (const [name, ask] of asks) {
        test(`${name}: the server asking stops with status 1, and a server after it has every acknowledged key`, async () => {
            const redis = await startRedis();
            const servers = [];
            try {
                const [one, other] = [await startServer({ redis: redis.socket, extra: TIMEOUT }), await startServer({ redis: redis.socket, extra: TIMEOUT })];
                servers.push(one, other);
                const { host, code, token } = await room(one.socketUrl);
                const keys = [];
                for (let n = 0; n < 4; ++n) {
                    const w = await host.waitFor(n);
                    host.send({ type: 'key', wait: n, codes: [w.kind === 'title' ? 52 : 32] });
                    const k = await host.next('key');
                    keys.push([k.wait, ...k.codes]);
                }
                const wait = await host.waitFor(4);
                process.kill(redis.pid, 'SIGSTOP');
                const asking = name === 'a key' ? one : other;
                try {
                    await ask({ host, wait, other, code });
                    assert.deepEqual(await asking.exited, { code: 1, signal: null });
                    assert.match(asking.stderr(), /lost Redis: no answer within 5 s/);
                    assert.equal(asking.stderr().match(/lost Redis/g).length, 1);
                    if (asking === one) assert.equal((await host.closed).code, 1006);
                } finally {
                    process.kill(redis.pid, 'SIGCONT');
                }
                const after = await startServer({ redis: redis.socket, extra: TIMEOUT });
                servers.push(after);
                const back = await Device.open(after.socketUrl);
                back.send({ type: 'rejoin', room: code, token, name: 'host' });
                const state = await back.next('room');
                // a key sent into the stall may have been kept: it was never acknowledged
                assert.deepEqual(state.keys.slice(0, keys.length), keys);
                await back.waitFor(state.keys.length);
            } finally {
                await Promise.all(servers.map((s) => s.stop()));
                await redis.stop();
            }
        });
    }
});

test('the warning about Redis\'s settings is one line, whatever the rooms\' threads', async () => {
    const redis = await startRedis({ extra: ['--appendfsync', 'everysec'] });
    try {
        const server = await startServer({ redis: redis.socket, extra: ['--room-threads', '4'] });
        await server.stop();
        const warnings = server.stderr().split('\n').filter((l) => l.includes('warning: Redis runs with'));
        assert.deepEqual(warnings.length, 1, server.stderr());
    } finally {
        await redis.stop();
    }
});
