// What the real server answers at its front door, byte for byte: requests
// that break HTTP's framing or form (RFC 9112), requests with a body (none
// is read, so none is waited for), the site's dotfiles, absolute-form
// targets, and which pages may open the rooms' socket, DNS rebinding among
// them. One table for each.
import assert from 'node:assert/strict';
import { mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { exchange, getRequest, parseResponse, rawConnection, upgradeRequest } from './raw.mjs';
import { scratchFolder, startServer } from './server.mjs';

const site = scratchFolder('site');
let server;
before(async () => {
    writeFileSync(join(site, 'index.html'), '<!doctype html><title>site</title>');
    mkdirSync(join(site, 'sub'));
    writeFileSync(join(site, 'sub', 'game.wasm'), 'wasm');
    writeFileSync(join(site, '.env'), 'SECRET=1');
    writeFileSync(join(site, 'sub', '.hidden'), 'hidden');
    mkdirSync(join(site, '.git'));
    writeFileSync(join(site, '.git', 'config'), '[core]');
    symlinkSync('.env', join(site, 'env-link'));
    server = await startServer({ site });
});
after(() => server.stop());

describe('malformed requests get a status, then the connection closes', () => {
    const H = 'Host: 127.0.0.1';
    const cases = [
        ['a duplicate Content-Length', `GET / HTTP/1.1\r\n${H}\r\nContent-Length: 0\r\nContent-Length: 0\r\n\r\n`, 400],
        ['Content-Length with chunked', `POST / HTTP/1.1\r\n${H}\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n`, 400],
        ['a bad chunk size', `GET / HTTP/1.1\r\n${H}\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n`, 400],
        ['Content-Length not a number', `GET / HTTP/1.1\r\n${H}\r\nContent-Length: 1x\r\n\r\n`, 400],
        ['a space in the path', `GET /a b HTTP/1.1\r\n${H}\r\n\r\n`, 400],
        ['lines ended by LF alone', `GET / HTTP/1.1\n${H}\n\n`, 400],
        ['Transfer-Encoding: identity', `GET / HTTP/1.1\r\n${H}\r\nTransfer-Encoding: identity\r\n\r\n`, 400],
        ['a coding before chunked', `POST / HTTP/1.1\r\n${H}\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n`, 501],
        ['HTTP/1.1 without Host', 'GET / HTTP/1.1\r\n\r\n', 400],
        ['two Host fields', `GET / HTTP/1.1\r\n${H}\r\nHost: other.example\r\n\r\n`, 400],
        ['a target in neither origin nor absolute form', `GET index.html HTTP/1.1\r\n${H}\r\n\r\n`, 400],
        ['user information in an absolute target', `GET http://me@127.0.0.1/ HTTP/1.1\r\n${H}\r\n\r\n`, 400],
        ['a header over 8 KiB', `GET / HTTP/1.1\r\n${H}\r\nX-Filler: ${'a'.repeat(9000)}\r\n\r\n`, 431],
    ];
    for (const [name, request, status] of cases) {
        test(name, async () => {
            const response = await exchange(server.port, request);
            assert.equal(response.status, status, response.body.toString());
            assert.equal(response.headers.connection, 'close');
            await response.conn.ended;
        });
    }
});

describe('a request with a body is refused without waiting for the body', () => {
    // Each header says a body of a megabyte follows; none is sent. A server
    // that read it would answer nothing until its read timed out.
    const body = { 'Content-Length': '1000000' };
    const chunked = { 'Transfer-Encoding': 'chunked' };
    const cases = [
        ['GET with a Content-Length', getRequest('/', body), 400, 'A GET or HEAD has no body\n'],
        ['GET with chunked', getRequest('/', chunked), 400, 'A GET or HEAD has no body\n'],
        ['HEAD with a Content-Length', getRequest('/', body, { method: 'HEAD' }), 400, ''],
        ['HEAD with chunked', getRequest('/', chunked, { method: 'HEAD' }), 400, ''],
        ['an upgrade with a Content-Length', upgradeRequest({ extra: body }), 400, 'An upgrade has no body\n'],
        ['POST with a Content-Length', getRequest('/', body, { method: 'POST' }), 405, 'GET or HEAD\n'],
    ];
    for (const [name, request, status, text] of cases) {
        test(name, async () => {
            const head = request.startsWith('HEAD');
            const response = await exchange(server.port, request, { head, ms: 3000 });
            assert.equal(response.status, status);
            assert.equal(response.body.toString(), text);
            await response.conn.ended;
            // nothing after the answer (a HEAD's has no body)
            assert.equal(response.conn.received.length, response.size);
        });
    }
});

describe('the site\'s files', () => {
    const cases = [
        // [request, status, body or null]
        [getRequest('/'), 200, '<!doctype html><title>site</title>'],
        [getRequest('/sub/game.wasm'), 200, 'wasm'],
        [`GET http://127.0.0.1:1/sub/game.wasm HTTP/1.1\r\nHost: elsewhere.example\r\n\r\n`, 200, 'wasm'],
        [`GET HTTP://127.0.0.1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n`, 200, '<!doctype html><title>site</title>'],
        [`GET http://127.0.0.1?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n`, 200, '<!doctype html><title>site</title>'],
        [getRequest('/.env'), 404, null],
        [getRequest('/sub/.hidden'), 404, null],
        [getRequest('/.git/config'), 404, null],
        [getRequest('/%2eenv'), 404, null],
        [getRequest('/env-link'), 404, null], // a link inside the site to a dotfile
        [getRequest('/', {}, { method: 'DELETE' }), 405, null],
        [getRequest('/', {}, { method: 'OPTIONS' }), 405, null],
    ];
    for (const [request, status, body] of cases) {
        test(request.split('\r\n')[0], async () => {
            const response = await exchange(server.port, request);
            assert.equal(response.status, status);
            if (body !== null) assert.equal(response.body.toString(), body);
            if (status === 405) assert.equal(response.headers.allow, 'GET, HEAD');
            response.conn.close();
        });
    }
});

// Each case: [Host, Origin (none: not a browser), target, status]; PORT
// stands for the server's own port.
function originCases(serverOf, cases) {
    for (const [host, origin, target, status] of cases) {
        test(`Host ${host}, Origin ${origin ?? '(none)'}, ${target}: ${status}`, async () => {
            const s = serverOf();
            const port = (text) => text?.replaceAll('PORT', String(s.port));
            const response = await exchange(s.port, upgradeRequest({ host: port(host), origin: port(origin), target: port(target) }));
            assert.equal(response.status, status);
            response.conn.close();
        });
    }
}

test('an answer to HEAD has no body: the next answer on the connection follows it', async () => {
    for (const path of ['/', '/nothing.js']) {
        const conn = rawConnection(server.port);
        await conn.opened;
        conn.send(getRequest(path, {}, { method: 'HEAD' }) + getRequest('/sub/game.wasm'));
        const head = await conn.until((b) => parseResponse(b, { head: true }));
        const next = await conn.until((b) => parseResponse(b.subarray(head.size)));
        assert.deepEqual([next.status, next.body.toString()], [200, 'wasm'], path);
        conn.close();
    }
});

describe('which pages may open the rooms\' socket of a server that names no origin of its own', () => {
    originCases(() => server, [
        ['127.0.0.1:PORT', undefined, '/rooms', 101],
        ['127.0.0.1:PORT', 'http://127.0.0.1:PORT', '/rooms', 101],
        ['localhost:PORT', 'http://localhost:PORT', '/rooms', 101],
        ['[::1]:PORT', 'http://[::1]:PORT', '/rooms', 101],
        // DNS rebinding: the attacker's name points at this server.
        ['evil.example:PORT', 'http://evil.example:PORT', '/rooms', 403],
        ['evil.example', 'http://evil.example', '/rooms', 403],
        ['127.0.0.1:PORT', 'http://evil.example', '/rooms', 403],
        ['127.0.0.1:PORT', 'http://localhost:PORT', '/rooms', 403],
        ['127.0.0.1:PORT', 'ftp://127.0.0.1:PORT', '/rooms', 403],
        ['127.0.0.1:PORT', 'null', '/rooms', 403],
        // An absolute target's authority stands in for Host.
        ['evil.example', 'http://127.0.0.1:PORT', 'http://127.0.0.1:PORT/rooms', 101],
        ['127.0.0.1:PORT', 'http://evil.example', 'http://evil.example/rooms', 403],
    ]);
});

describe('which pages may open the rooms\' socket of a server given --origin and --allow-origin', () => {
    let named;
    before(async () => {
        named = await startServer({
            extra: ['--origin', 'https://Quill.example:443', '--origin', 'http://127.0.0.1:8080',
                '--allow-origin', 'https://friend.example'],
        });
    });
    after(() => named?.stop());
    // Its site's own origins and the allowed ones, and no other.
    originCases(() => named, [
        ['quill.example', 'https://quill.example', '/rooms', 101],
        ['proxy.internal:9000', 'https://quill.example', '/rooms', 101],
        ['127.0.0.1:8080', 'http://127.0.0.1:8080', '/rooms', 101],
        ['x', 'https://friend.example', '/rooms', 101],
        ['x', undefined, '/rooms', 101],
        ['quill.example', 'http://quill.example', '/rooms', 403],
        ['127.0.0.1:PORT', 'http://127.0.0.1:PORT', '/rooms', 403],
        ['evil.example', 'http://evil.example', '/rooms', 403],
    ]);

    test('a flag that names no origin stops the server with the reason', async () => {
        const data = scratchFolder();
        await assert.rejects(startServer({ data, extra: ['--origin', 'quill.example'] }), /--origin takes an origin/);
    });
});
