// A full disk against the real server: its --data on a small tmpfs of the
// test's own (mounted here, as root), filled up while rooms are played, and
// given back mid-test. A key the disk cannot take is refused with 4011 (come
// back), never a room dropped: every room is there for a device that comes
// back, a new room is refused plainly, and once there is space again every
// room takes keys by itself. After a kill -9 every acknowledged key is kept,
// and no refused one.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, rmdirSync, rmSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { Device, room, seatWords } from './device.mjs';
import { startServer } from './server.mjs';

// The tmpfs, unmounted after the file's tests (its server killed first).
const disk = mkdtempSync(join(tmpdir(), 'quill-full-disk-'));
execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=1m,mode=0700', 'quill-full-disk', disk]);
const servers = [];
after(async () => {
    await Promise.all(servers.map((s) => s.stop('SIGKILL')));
    execFileSync('umount', [disk]);
    rmdirSync(disk);
});

// Writes a file until the disk takes no more, down to a byte.
function fillDisk(path) {
    const fd = openSync(path, 'w');
    try {
        for (let size = 1 << 16; size >= 1; size >>= 1) {
            const chunk = Buffer.alloc(size, 'f');
            for (;;) {
                try {
                    writeSync(fd, chunk);
                } catch (e) {
                    if (e.code !== 'ENOSPC') throw e;
                    break;
                }
            }
        }
    } finally {
        closeSync(fd);
    }
}

const NOT_KEPT = { code: 4011, reason: 'the room could not be stored just now: try again' };

// The host answers its room's key waits, one key at a time, until a key is
// refused or `most` are kept: each kept key is acknowledged (heard back).
async function playUntilRefused(r, most) {
    for (let k = 0; k < most; ++k) {
        const codes = [r.wait.kind === 'title' ? 52 : 32];
        r.host.send({ type: 'key', wait: r.wait.wait, codes });
        const heard = await r.host.nextOrClose((m) => m.type === 'key' && m.wait === r.wait.wait);
        if (heard.closed) return heard.closed;
        r.acknowledged.push([r.wait.wait, ...codes]);
        r.wait = await r.host.waitFor(r.wait.wait + 1);
    }
    return null;
}

// The room's host back on its seats: what it is told, and its device.
async function rejoin(url, r) {
    const d = await Device.open(url);
    d.send({ type: 'rejoin', room: r.code, token: r.token, name: 'host' });
    const state = await d.next('room');
    return { d, state };
}

test('a full disk refuses what it cannot keep, drops no room, and every room goes on once there is space', async () => {
    const data = join(disk, 'rooms');
    let server = await startServer({ data });
    servers.push(server);
    const rooms = [];
    for (let i = 0; i < 5; ++i) {
        const r = await room(server.socketUrl);
        Object.assign(r, { wait: await r.host.waitFor(0), acknowledged: [] });
        rooms.push(r);
    }
    for (const r of rooms) assert.equal(await playUntilRefused(r, 3), null);
    const waiting = await room(server.socketUrl); // at its title: a join there takes a seat

    fillDisk(join(disk, 'filler'));
    // What the segment's last page still has room for is taken; then each
    // room's next key is refused, the room as it was.
    for (const r of rooms) {
        assert.deepEqual(await playUntilRefused(r, 100), NOT_KEPT);
        const { d, state } = await rejoin(server.socketUrl, r);
        assert.deepEqual(state.keys, r.acknowledged);
        r.host = d;
        r.wait = await d.waitFor(r.wait.wait); // the same key wait again
    }
    // Nothing that writes a line goes in meanwhile; a device coming back
    // does, and so does one that joins to watch (no line).
    const refusals = [
        [{ type: 'join', room: waiting.code, name: 'guest' }, NOT_KEPT],
        [{ type: 'create', name: 'host' }, { code: 4013, reason: 'the server cannot store a new room now' }],
    ];
    for (const [message, closed] of refusals) {
        const d = await Device.open(server.socketUrl);
        d.send(message);
        assert.deepEqual(await d.closed, closed, JSON.stringify(message));
    }
    const watcher = await Device.open(server.socketUrl);
    watcher.send({ type: 'join', room: rooms[0].code, name: 'watcher' });
    assert.equal((await watcher.next('welcome')).token, undefined);
    assert.deepEqual((await watcher.next('room')).keys, rooms[0].acknowledged);
    watcher.close();
    waiting.host.send({ type: 'take_seat' });
    assert.deepEqual(await waiting.host.closed, NOT_KEPT);
    ({ d: waiting.host } = await rejoin(server.socketUrl, waiting));

    rmSync(join(disk, 'filler')); // space again: every room takes keys by itself
    for (const r of rooms) assert.equal(await playUntilRefused(r, 3), null);
    const guest = await Device.open(server.socketUrl);
    guest.send({ type: 'join', room: waiting.code, name: 'guest' });
    assert.deepEqual(seatWords((await guest.next('room')).seats), ['taken', 'you', 'free', 'free']);
    const fresh = await room(server.socketUrl);
    await fresh.host.waitFor(0);

    await server.stop('SIGKILL');
    server = await startServer({ data });
    servers.push(server);
    for (const r of rooms) {
        const { d, state } = await rejoin(server.socketUrl, r);
        assert.deepEqual(state.keys, r.acknowledged, r.code);
        await d.waitFor(r.wait.wait);
        d.close();
    }
});
