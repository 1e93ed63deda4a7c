// A flood of new rooms against the real server: what one address may make
// in a minute, how many games the server runs at once, and a game whose
// room has no device left stopped soon (its journal kept, so the room comes
// back with a device). Past a limit a create is refused plainly, and the
// rooms already made play on.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { Device, room } from './device.mjs';
import { processesBecome, processTree } from './processes.mjs';
import { startServer } from './server.mjs';

// Makes `count` rooms at once from this address, each creator gone as soon
// as it is answered: the rooms made, and how each refusal closed.
async function flood(url, count) {
    const tries = await Promise.all(Array.from({ length: count }, async () => {
        const d = await Device.open(url);
        d.send({ type: 'create', name: 'flood' });
        const answer = await d.nextOrClose('welcome', 20000);
        if (answer.closed) return { refused: answer.closed };
        await d.close();
        return { made: answer };
    }));
    return {
        made: tries.filter((t) => t.made).map((t) => t.made),
        refused: tries.filter((t) => t.refused).map((t) => t.refused),
    };
}

const BY_ADDRESS = { code: 4013, reason: 'too many rooms made from your address: try again in a minute' };
const ALL_GAMES = { code: 4013, reason: 'the server runs as many games as it can: no new room now' };

describe('a flood of new rooms', () => {
    // perMinute: how fast an address's allowance fills again meanwhile
    const cases = [
        { name: 'from one address, past its share a minute', flags: ['--creations-per-minute', '5'], count: 12, made: 5, perMinute: 5, refusal: BY_ADDRESS },
        { name: 'from one address, by default (60 a minute)', flags: [], count: 90, made: 60, perMinute: 60, refusal: BY_ADDRESS },
        { name: 'past the games the server runs at once', flags: ['--max-games', '4'], count: 12, made: 4, perMinute: 0, refusal: ALL_GAMES },
    ];
    for (const c of cases) {
        test(`${c.name}: ${c.made} made, the rest refused plainly, the rooms made play on`, async () => {
            const server = await startServer({ extra: c.flags });
            try {
                // a room made before the flood, and played: one of those made
                const start = Date.now();
                const playing = await room(server.socketUrl);
                const { made, refused } = await flood(server.socketUrl, c.count);
                const refilled = Math.floor((Date.now() - start) / 60000 * c.perMinute);
                assert.ok(made.length >= c.made - 1 && made.length <= c.made - 1 + refilled,
                    `${made.length} made of ${c.count}, ${refilled} more allowed meanwhile`);
                assert.equal(refused.length, c.count - made.length);
                for (const r of refused) assert.deepEqual(r, c.refusal);
                playing.host.send({ type: 'key', wait: 0, codes: [52] });
                assert.deepEqual((await playing.host.next('key')).codes, [52]);
                const back = await Device.open(server.socketUrl);
                back.send({ type: 'rejoin', room: made[0].room, token: made[0].token, name: 'flood' });
                assert.equal((await back.next('room')).room, made[0].room);
            } finally {
                await server.stop();
            }
        });
    }
});

describe('a game whose room has no device left', () => {
    test('stops, and its room comes back with every key when a device does', async () => {
        const server = await startServer({ extra: ['--game-idle-seconds', '1'] });
        try {
            const idle = processTree(server.pid).length; // the server and its spawners
            const rooms = [];
            for (let i = 0; i < 4; ++i) {
                const r = await room(server.socketUrl);
                await r.host.waitFor(0);
                r.host.send({ type: 'key', wait: 0, codes: [52] });
                await r.host.next('key');
                await r.host.waitFor(1);
                rooms.push(r);
            }
            assert.equal(processTree(server.pid).length, idle + rooms.length);
            for (const r of rooms) await r.host.close();
            await processesBecome(server.pid, idle, 20000);
            const back = await Device.open(server.socketUrl);
            back.send({ type: 'rejoin', room: rooms[0].code, token: rooms[0].token, name: 'host' });
            assert.deepEqual((await back.next('room')).keys, [[0, 52]]);
            await back.waitFor(1); // its game again, from its record
            assert.equal(processTree(server.pid).length, idle + 1);
        } finally {
            await server.stop();
        }
    });

    test('gives its game\'s place to another room; a device back meanwhile is told to try again', async () => {
        const server = await startServer({ extra: ['--game-idle-seconds', '1', '--max-games', '1'] });
        try {
            const idle = processTree(server.pid).length;
            const first = await room(server.socketUrl);
            await first.host.waitFor(0);
            const refused = await flood(server.socketUrl, 1);
            assert.deepEqual(refused.refused, [ALL_GAMES]);
            await first.host.close();
            await processesBecome(server.pid, idle, 20000);
            const second = await room(server.socketUrl); // the place is free again
            await second.host.waitFor(0);
            const back = await Device.open(server.socketUrl);
            back.send({ type: 'rejoin', room: first.code, token: first.token, name: 'host' });
            assert.deepEqual(await back.closed,
                { code: 4011, reason: 'the server runs as many games as it can: try again in a moment' });
            await second.host.close();
            await processesBecome(server.pid, idle, 20000);
            const again = await Device.open(server.socketUrl);
            again.send({ type: 'rejoin', room: first.code, token: first.token, name: 'host' });
            await again.waitFor(0);
        } finally {
            await server.stop();
        }
    });
});
