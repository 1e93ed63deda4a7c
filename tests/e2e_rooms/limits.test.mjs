// The limits on what a client may make the real server hold, one table for
// each kind: connections from one address and in all, the deadline to ask
// for a room, how much of a WebSocket message is read and how many frames
// (pings too) are taken, and the server out of file descriptors (which
// must wait, not spin, and raise its soft limit first).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { Device, PROTOCOL } from './device.mjs';
import { clientFrame, exchange, getRequest, rawConnection, rawSocket } from './raw.mjs';
import { startServer } from './server.mjs';

// A connection the server has taken: it answered a request on it, and it
// stays open (keep-alive).
async function held(port, localAddress) {
    const response = await exchange(port, getRequest('/rooms.json'), { localAddress });
    assert.equal(response.status, 200, `from ${localAddress}`);
    return response.conn;
}

describe('connections from one address and in all', () => {
    let server;
    before(async () => {
        server = await startServer({ extra: ['--max-connections', '6', '--max-connections-per-address', '3'] });
    });
    after(() => server.stop());

    test('past either limit a connection is told so and closed; a place given back is taken again', async () => {
        const open = [];
        // [from, what it gets: 200 (held open), or the 503's text]
        const cases = [
            ['127.0.0.2', 200], ['127.0.0.2', 200], ['127.0.0.2', 200],
            ['127.0.0.2', 'Too many connections from your address: try again later\n'],
            ['127.0.0.3', 200], ['127.0.0.3', 200], ['127.0.0.4', 200],
            ['127.0.0.5', 'The server is full: try again later\n'],
        ];
        try {
            for (const [from, expected] of cases) {
                if (expected === 200) {
                    open.push(await held(server.port, from));
                    continue;
                }
                const response = await exchange(server.port, getRequest('/rooms.json'), { localAddress: from });
                assert.deepEqual([response.status, response.body.toString(), response.headers['retry-after']],
                    [503, expected, '10'], `from ${from}`);
                await response.conn.ended;
            }
            // The rooms' socket counts as any connection.
            const refused = await exchange(server.port, getRequest('/rooms'), { localAddress: '127.0.0.6' });
            assert.equal(refused.status, 503);
            // One from 127.0.0.2 closes: its place comes back, once the
            // server has seen it go.
            await open.shift().close();
            for (let tries = 0; ; ++tries) {
                const again = await exchange(server.port, getRequest('/rooms.json'), { localAddress: '127.0.0.2' });
                if (again.status === 200) {
                    open.push(again.conn);
                    break;
                }
                assert.ok(tries < 100, 'the place of a closed connection never came back');
                await new Promise((resolve) => setTimeout(resolve, 20));
            }
        } finally {
            await Promise.all(open.map((c) => c.close()));
        }
    });
});

describe('the deadline to ask for a room', () => {
    let server;
    before(async () => { server = await startServer({ extra: ['--join-seconds', '1'] }); });
    after(() => server.stop());

    test('a socket that asks for no room is closed at the deadline; one that did plays on', async () => {
        const host = await Device.open(server.socketUrl);
        host.send({ type: 'create', name: 'host' });
        await host.next('welcome');
        const idle = await Device.open(server.socketUrl);
        assert.deepEqual(await idle.closed, { code: 1008, reason: 'no room asked for within 1 s' });
        host.send({ type: 'key', wait: 0, codes: [50] });
        assert.deepEqual((await host.next('key')).codes, [50]);
        host.close();
    });
});

describe('what a WebSocket client may make the server read', () => {
    let server;
    before(async () => { server = await startServer(); });
    after(() => server.stop());

    const text = (n) => Buffer.alloc(n, 'x');
    const tooBig = { code: 1009, reason: 'message larger than 1 KiB' };
    const flood = { code: 4008, reason: 'too many messages' };
    // [what, the frames sent (and nothing after), the close the server sends]
    const cases = [
        // A frame that announces 60 KiB: refused past 1 KiB, the rest never waited for.
        ['a frame announcing 60 KiB, 1,100 bytes of it sent', [clientFrame(1, text(1100), { length: 60000 })], tooBig],
        ['a frame announcing 16 MiB, 2,000 bytes of it sent', [clientFrame(1, text(2000), { length: 16 << 20 })], tooBig],
        ['a message of fragments past 1 KiB, never finished',
            [clientFrame(1, text(600), { fin: false }), clientFrame(0, text(600), { fin: false })], tooBig],
        ['100 pings at once', Array.from({ length: 100 }, () => clientFrame(9, Buffer.from('p'))), flood],
        ['100 unasked pongs at once', Array.from({ length: 100 }, () => clientFrame(10)), flood],
    ];
    for (const [name, frames, close] of cases) {
        test(name, async () => {
            const ws = await rawSocket(server.port);
            ws.send(Buffer.concat(frames));
            assert.deepEqual(await ws.closeFrame(3000), close);
            ws.close();
        });
    }

    test('pings within the rate are answered, and the socket stays open', async () => {
        const ws = await rawSocket(server.port);
        for (let i = 0; i < 10; ++i) ws.send(clientFrame(9, Buffer.from(`ping ${i}`)));
        ws.send(clientFrame(1, Buffer.from(JSON.stringify({ type: 'create', name: 'host' }))));
        await ws.until((b) => (b.includes('"welcome"') ? true : undefined));
        ws.close();
    });
});

describe('the server out of file descriptors', () => {
    const CLOCK_TICKS = 100; // USER_HZ of /proc/PID/stat
    const cpuSeconds = (pid) => {
        const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        return (Number(fields[11]) + Number(fields[12])) / CLOCK_TICKS;
    };

    test('raises its soft limit to the hard one, says so, waits while none is left, and serves again', async () => {
        // 64 descriptors, connections allowed past what they can hold.
        const server = await startServer({
            launcher: ['prlimit', '--nofile=32:64', '--'],
            extra: ['--max-connections', '1000'],
        });
        const open = [];
        try {
            assert.match(server.stderr(), /quillmarsh-server: 64 open files allowed; at most 1000 connections/);
            // Connections until the server takes no more: the kernel still
            // completes them (the listening queue), so they are opened, not
            // answered.
            const out = /no file descriptor left for a new connection/;
            for (let i = 0; i < 100 && !out.test(server.stderr()); ++i) {
                const c = rawConnection(server.port);
                await c.opened;
                open.push(c);
                await new Promise((resolve) => setTimeout(resolve, 5));
            }
            assert.match(server.stderr(), out);
            // Out of descriptors for two seconds, the server takes next to no CPU.
            const before = cpuSeconds(server.pid);
            await new Promise((resolve) => setTimeout(resolve, 2000));
            const used = cpuSeconds(server.pid) - before;
            assert.ok(used < 0.5, `${used} s of CPU in 2 s without a descriptor`);
            // A request waiting in the queue is answered once descriptors are free.
            const waiting = rawConnection(server.port);
            await waiting.opened;
            waiting.send(getRequest('/rooms.json'));
            await Promise.all(open.splice(0).map((c) => c.close()));
            const response = await waiting.until((b) => (b.includes(PROTOCOL) ? b.toString() : undefined), 10000);
            assert.match(response, /^HTTP\/1\.1 200 OK/);
            waiting.close();
        } finally {
            await Promise.all(open.map((c) => c.close()));
            await server.stop();
        }
    });
});
