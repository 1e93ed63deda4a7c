// Damaged journal lines against the real server, on the disk and in Redis:
// a line changed (a key's code, a key wait's number), 4 KiB of zeros over a
// stretch of a log's segment, a line another server appended damaged, and
// journals kept before checksums. A damaged room is shown to a device that
// asks for it as it was up to its last good line, then closed with 4012 and
// why, never "no such room"; every other room plays on.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import { Device, room, seatWords } from './device.mjs';
import { REDIS_CLI, scratchFolder, startRedis, startServer } from './server.mjs';

const damaged = (keys) => ({ code: 4012, reason: `the room's journal is damaged: only its first ${keys} keys could be read` });

// Rooms of a host alone, each host answering `keys` key waits, the rooms
// one after another; r.keys holds what each host heard back.
async function playedRooms(url, count, keys) {
    const rooms = [];
    for (let i = 0; i < count; ++i) rooms.push({ ...(await room(url)), keys: [] });
    for (const r of rooms) await play(r, keys);
    return rooms;
}

async function play(r, keys) {
    for (let k = 0; k < keys; ++k) {
        const w = await r.host.waitFor(r.keys.length);
        const codes = [w.kind === 'title' ? 52 : 32];
        r.host.send({ type: 'key', wait: w.wait, codes });
        await r.host.next((m) => m.type === 'key' && m.wait === w.wait);
        r.keys.push([w.wait, ...codes]);
    }
}

// What a device coming back to the room is shown: the room's keys as they
// could be read (null: no room message) and how it is closed then (null:
// it is not, and the game goes on).
async function comeBack(url, r) {
    const d = await Device.open(url);
    d.send({ type: 'rejoin', room: r.code, token: r.token, name: 'host' });
    const state = await d.nextOrClose('room');
    if (state.closed) return { keys: null, closed: state.closed };
    const closed = await d.nextOrClose('wait');
    if (!closed.closed) {
        // the game goes on: one more key kept
        d.send({ type: 'key', wait: closed.wait, codes: [32] });
        await d.next((m) => m.type === 'key' && m.wait === closed.wait);
        d.close();
    }
    return { keys: state.keys, closed: closed.closed ?? null };
}

// ---- on the disk: the log edited while the server is stopped ----

function segments(data) {
    return readdirSync(data).filter((f) => f.endsWith('.log')).sort().map((f) => join(data, f));
}

// Changes the first segment line of room `code` whose journal line is
// `from` to `to` (as long), keeping the line's checksum.
function changeLine(data, code, from, to) {
    for (const path of segments(data)) {
        const text = readFileSync(path, 'latin1');
        const at = text.split('\n').findIndex((l) => l.startsWith(`${code} `) && l.includes(` ${from} #`));
        if (at < 0) continue;
        const lines = text.split('\n');
        lines[at] = lines[at].replace(` ${from} #`, ` ${to} #`);
        writeFileSync(path, lines.join('\n'), 'latin1');
        return;
    }
    throw new Error(`no line "${from}" of ${code}`);
}

describe('damaged journal lines on the disk', () => {
    const changes = [
        { name: 'a key\'s code changed', from: 'key 2 32', to: 'key 2 33' },
        { name: 'a key wait\'s number changed', from: 'key 2 32', to: 'key 1 32' },
    ];
    for (const c of changes) {
        test(`${c.name}: the room is shown up to the line before, and the others play on`, async () => {
            const data = scratchFolder();
            let server = await startServer({ data });
            const [hit, other] = await playedRooms(server.socketUrl, 2, 5);
            await server.stop('SIGKILL');
            changeLine(data, hit.code, c.from, c.to);
            server = await startServer({ data });
            try {
                assert.deepEqual(await comeBack(server.socketUrl, hit), { keys: hit.keys.slice(0, 2), closed: damaged(2) });
                // a device with the link alone is shown it as a watcher
                const stranger = await Device.open(server.socketUrl);
                stranger.send({ type: 'join', room: hit.code, name: 'stranger' });
                assert.deepEqual(seatWords((await stranger.next('room')).seats), ['taken', 'free', 'free', 'free']);
                assert.deepEqual(await stranger.closed, damaged(2));
                assert.deepEqual(await comeBack(server.socketUrl, other), { keys: other.keys, closed: null });
                assert.match(server.stderr(), new RegExp(`${hit.code}: its journal is damaged after line 4`));
            } finally {
                await server.stop();
            }
        });
    }

    test('4 KiB of zeros in a segment: the rooms with lines there are shown up to the stretch, every other one plays on', async () => {
        const data = scratchFolder();
        let server = await startServer({ data });
        // Half the rooms play first, the other half's keys then interleaved.
        const rooms = [];
        for (let i = 0; i < 30; ++i) rooms.push({ ...(await room(server.socketUrl)), keys: [] });
        for (const r of rooms.slice(0, 15)) await play(r, 8);
        for (let k = 0; k < 8; ++k) await Promise.all(rooms.slice(15).map((r) => play(r, 1)));
        await server.stop('SIGKILL');

        const [path] = segments(data);
        const bytes = readFileSync(path);
        const from = Math.floor(bytes.length * 3 / 4);
        const stretch = [from, from + 4096];
        assert.ok(stretch[1] < bytes.length);
        // the first line of each room the stretch touches: its index
        const touched = new Map();
        for (let start = 0; start < bytes.length;) {
            const end = bytes.indexOf(10, start);
            if (end > stretch[0] && start < stretch[1]) {
                const [code, index] = bytes.subarray(start, end).toString().split(' ');
                if (!touched.has(code)) touched.set(code, Number(index));
            }
            start = end + 1;
        }
        bytes.fill(0, ...stretch);
        writeFileSync(path, bytes);

        server = await startServer({ data });
        try {
            const untouched = rooms.filter((r) => !touched.has(r.code));
            assert.ok(untouched.length >= 15 && touched.size >= 5, `${touched.size} rooms touched`);
            for (const r of rooms) {
                const seen = await comeBack(server.socketUrl, r);
                const first = touched.get(r.code);
                // a journal: its header, the host's join, then one key a line
                const expected = first === undefined ? { keys: r.keys, closed: null }
                    : { keys: first >= 2 ? r.keys.slice(0, first - 2) : null, closed: damaged(Math.max(0, first - 2)) };
                assert.deepEqual(seen, expected, r.code);
            }
        } finally {
            await server.stop();
        }
    });

    test('a log written before checksums is read, and the room plays on', async () => {
        const data = scratchFolder();
        const token = 'abcdefghijkmnpqrstuvwxyz23';
        const code = 'abcdefghijkmnpqrstuv';
        const digest = createHash('sha256').update(token).digest('hex');
        const t = Math.floor(Date.now() / 1000);
        writeFileSync(join(data, 'rooms-00000001.log'), [
            `${code} 0 ${t} quillmarsh-room 1 1700000000 ${t}`,
            `${code} 1 ${t}+86400 join ${digest} 1`,
            `${code} 2 ${t}+86400 key 0 52`, ''].join('\n'));
        for (let round = 0; round < 2; ++round) { // and again, its new line beside the old ones
            const server = await startServer({ data });
            try {
                const seen = await comeBack(server.socketUrl, { code, token });
                assert.deepEqual(seen.keys.slice(0, 1), [[0, 52]]);
                assert.equal(seen.keys.length, 1 + round);
                assert.equal(seen.closed, null);
            } finally {
                await server.stop();
            }
        }
    });
});

// ---- in Redis ----

describe('damaged journal lines in Redis', () => {
    async function withRedis(run) {
        const redis = await startRedis();
        const cli = (...args) => execFileSync(REDIS_CLI, ['-s', redis.socket, ...args], { encoding: 'utf8' }).trim();
        try {
            await run({ redis, cli });
        } finally {
            await redis.stop();
        }
    }

    test('a line changed in Redis: a server that opens the room shows it up to the line before', async () => {
        await withRedis(async ({ redis, cli }) => {
            let server = await startServer({ redis: redis.socket });
            const [hit, other] = await playedRooms(server.socketUrl, 2, 5);
            await server.stop();
            // the stream written again with one line's key changed (its checksum kept)
            cli('EVAL', `
                local entries = redis.call('XRANGE', KEYS[1], '-', '+')
                redis.call('DEL', KEYS[1])
                for i, e in ipairs(entries) do
                    local line = e[2][2]
                    if i == 5 then line = string.gsub(line, '^key 2 32 ', 'key 2 33 ') end
                    redis.call('XADD', KEYS[1], e[1], 'line', line)
                end`, '1', `quillmarsh:room:${hit.code}`);
            server = await startServer({ redis: redis.socket });
            try {
                assert.deepEqual(await comeBack(server.socketUrl, hit), { keys: hit.keys.slice(0, 2), closed: damaged(2) });
                assert.deepEqual(await comeBack(server.socketUrl, other), { keys: other.keys, closed: null });
            } finally {
                await server.stop();
            }
        });
    });

    test('a damaged line appended by another server: the server that holds the room tells its devices', async () => {
        await withRedis(async ({ redis, cli }) => {
            const server = await startServer({ redis: redis.socket });
            try {
                const [r] = await playedRooms(server.socketUrl, 1, 3);
                const stream = `quillmarsh:room:${r.code}`;
                const wait = await r.host.waitFor(3);
                cli('FCALL', 'quillmarsh_append', '1', stream, cli('XLEN', stream), '86400', `key ${wait.wait} 32 #00000000`);
                r.host.send({ type: 'key', wait: wait.wait, codes: [32] });
                assert.deepEqual(await r.host.closed, damaged(3));
                assert.deepEqual(await comeBack(server.socketUrl, r), { keys: r.keys, closed: damaged(3) });
            } finally {
                await server.stop();
            }
        });
    });

    test('a room kept before checksums is read, and plays on', async () => {
        await withRedis(async ({ redis, cli }) => {
            const token = 'abcdefghijkmnpqrstuvwxyz23';
            const code = 'abcdefghijkmnpqrstuv';
            const digest = createHash('sha256').update(token).digest('hex');
            const stream = `quillmarsh:room:${code}`;
            cli('XADD', stream, '0-1', 'line', `quillmarsh-room 1 1700000000 ${Math.floor(Date.now() / 1000)}`);
            cli('XADD', stream, '0-2', 'line', `join ${digest} 1`);
            cli('XADD', stream, '0-3', 'line', 'key 0 52');
            const server = await startServer({ redis: redis.socket });
            try {
                assert.deepEqual(await comeBack(server.socketUrl, { code, token }), { keys: [[0, 52]], closed: null });
                assert.deepEqual((await comeBack(server.socketUrl, { code, token })).keys.length, 2);
            } finally {
                await server.stop();
            }
        });
    });
});
