// `quillmarsh --join` that cannot get in, in one table: each says which on
// standard error and ends with its own status (dist/quillmarsh.6) before
// any window opens. A real quillmarsh-server, and nginx in front of it as
// its TLS front with certificates the test makes; then the same server
// through that front with its authority trusted, where the desktop gets in.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { after, before, describe, test } from 'node:test';

import { QUILLMARSH } from './desktop_device.mjs';
import { Device } from './device.mjs';
import { scratchFolder, startServer } from './server.mjs';
import { startTlsFront } from './tls_front.mjs';

const BAD_LINK = 3;
const REFUSED = 4;
const NO_SERVER = 5;
const CERTIFICATE = 6;
const UNKNOWN_ROOM = 'abcdefghijkmnpqrstuv';

// The desktop with args; its status, standard error, and the child while it runs.
function desktop(args, env = {}) {
    const state = scratchFolder('state');
    const child = spawn(QUILLMARSH, args, {
        env: { ...process.env, XDG_STATE_HOME: state, QUILL_AUDIO_DRIVER: 'null', SDL_VIDEODRIVER: 'dummy', ...env },
        stdio: ['ignore', 'pipe', 'pipe'],
    });
    let err = '';
    child.stderr.on('data', (c) => { err += c; });
    const done = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal, err })));
    return { child, done };
}

// A host that made a room: its device and the room's code.
async function hostRoom(socketUrl) {
    const host = await Device.open(socketUrl);
    host.send({ type: 'create', name: 'Ana' });
    const welcome = await host.next('welcome');
    await host.next('room');
    return { host, code: welcome.room };
}

let server;
let full;
let front;
let ended;

describe('--join refusals', { timeout: 300000 }, () => {
    before(async () => {
        server = await startServer();
        full = await startServer({ extra: ['--room-devices', '1'] });
        front = await startTlsFront(scratchFolder('tls'), server.port);
        // A room played to its host's quit.
        const { host, code } = await hostRoom(server.socketUrl);
        await host.waitFor(0);
        host.send({ type: 'key', wait: 0, codes: [50] });
        await host.waitFor(1);
        host.send({ type: 'key', wait: 1, codes: [32] });
        await host.waitFor(2);
        host.send({ type: 'quit' });
        await host.next('ended');
        await host.close();
        ended = code;
    });
    after(async () => {
        await front?.stop();
        await server?.stop();
        await full?.stop();
    });

    const at = (port, room = UNKNOWN_ROOM, scheme = 'http') => `${scheme}://127.0.0.1:${port}/#room=${room}`;
    const cases = [
        { what: 'a link with no room', args: () => ['--join', `${server.origin}/`], status: BAD_LINK, says: /the link names no room/ },
        { what: 'a room code that is not one', args: () => ['--join', `${server.origin}/#room=abc`], status: BAD_LINK, says: /room code is not one/ },
        { what: 'not an http link', args: () => ['--join', `ftp://127.0.0.1/#room=${UNKNOWN_ROOM}`], status: BAD_LINK, says: /not an http or https address/ },
        { what: 'an invite code without its server', args: () => ['--join', 'K7QM-X3PA'], status: BAD_LINK, says: /needs the address of its server/ },
        { what: 'an invite code that is not one', args: () => ['--join', 'K7QM-X3P0', '--server', `${server.origin}/`], status: BAD_LINK, says: /8 letters and digits/ },
        { what: 'no such room', args: () => ['--join', at(server.port)], status: REFUSED, says: /refused this device: no such room/ },
        { what: 'a room that has ended', args: () => ['--join', at(server.port, ended)], status: REFUSED, says: /refused this device: the room has ended/ },
        {
            what: 'a room that is full',
            async args() {
                const { code } = await hostRoom(full.socketUrl);
                return ['--join', at(full.port, code)];
            },
            status: REFUSED,
            says: /refused this device: the room is full/,
        },
        { what: 'an invite code the server does not take', args: () => ['--join', 'K7QM-X3PA', '--server', `${server.origin}/`], status: REFUSED, says: /invite code/ },
        {
            what: 'the server down',
            async args() {
                const down = await startServer();
                await down.stop();
                return ['--join', at(down.port)];
            },
            status: NO_SERVER,
            says: /no server: cannot connect to 127\.0\.0\.1 port \d+: Connection refused/,
        },
        { what: 'a host that is not found', args: () => ['--join', `http://no-such-host.invalid/#room=${UNKNOWN_ROOM}`], status: NO_SERVER, says: /no server: cannot find no-such-host\.invalid/ },
        { what: 'no rooms\' socket there', args: () => ['--join', at(front.ports.plain)], status: NO_SERVER, says: /no rooms' server at 127\.0\.0\.1 port \d+: it answered HTTP 404/ },
        { what: 'TLS asked of a plain server', args: () => ['--join', at(server.port, UNKNOWN_ROOM, 'https')], status: NO_SERVER, says: /no server: no TLS with 127\.0\.0\.1/ },
        { what: 'a self-signed certificate', args: () => ['--join', at(front.ports.self_signed, UNKNOWN_ROOM, 'https')], status: CERTIFICATE, says: /certificate of 127\.0\.0\.1 is refused: self-signed certificate/ },
        {
            what: 'a certificate by an authority the system does not trust',
            args: () => ['--join', at(front.ports.signed, UNKNOWN_ROOM, 'https')],
            status: CERTIFICATE,
            says: /certificate of 127\.0\.0\.1 is refused: unable to get local issuer certificate/,
        },
        {
            what: 'a trusted certificate for another host',
            args: () => ['--join', at(front.ports.elsewhere, UNKNOWN_ROOM, 'https')],
            env: () => ({ SSL_CERT_FILE: front.authority }),
            status: CERTIFICATE,
            says: /certificate of 127\.0\.0\.1 is refused: IP address mismatch/,
        },
        {
            what: 'a trusted certificate for the host, no such room there',
            args: () => ['--join', `https://localhost:${front.ports.signed}/#room=${UNKNOWN_ROOM}`],
            env: () => ({ SSL_CERT_FILE: front.authority }),
            status: REFUSED,
            says: /refused this device: no such room/,
        },
    ];

    for (const c of cases) {
        test(c.what, async () => {
            const { done } = desktop(await c.args(), c.env?.() ?? {});
            const { code, signal, err } = await done;
            assert.deepEqual({ code, signal }, { code: c.status, signal: null }, err);
            assert.match(err, c.says);
            assert.equal(err.split('\n').filter(Boolean).length, 1, `one line: ${err}`);
        });
    }

    test('through the TLS front with its authority trusted, the desktop takes a seat', async () => {
        const { host, code } = await hostRoom(server.socketUrl);
        const { child, done } = desktop(['--join', at(front.ports.signed, code, 'https'), '--name', 'Cy'],
            { SSL_CERT_FILE: front.authority });
        const joined = await host.next((m) => m.type === 'notice' && m.what === 'joined', 30000);
        assert.deepEqual({ name: joined.name, seat: joined.seat }, { name: 'Cy', seat: 2 });
        child.kill('SIGTERM');
        const { code: status, err } = await done;
        assert.equal(status, 0, err);
        await host.close();
    });
});
