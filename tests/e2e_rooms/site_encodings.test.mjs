// The web build's site as the real server sends it: from the Brotli and
// gzip copies the build writes beside each file to a client that takes
// them, the file itself to one that does not, the same bytes once decoded,
// and validators that make asking again cost a 304.
import assert from 'node:assert/strict';
import { cpSync, readdirSync, readFileSync, statSync, utimesSync } from 'node:fs';
import { join, relative } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';

import { exchange, getRequest } from './raw.mjs';
import { scratchFolder, startServer } from './server.mjs';

const site = process.env.QUILL_WEB_DIR;
if (!site) throw new Error('QUILL_WEB_DIR is not set (CTest sets it)');

function filesOf(dir) {
    return readdirSync(dir, { withFileTypes: true }).flatMap((e) => (e.isDirectory()
        ? filesOf(join(dir, e.name)) : [join(dir, e.name)]));
}
// The site's own files, without the copies.
const files = filesOf(site).map((f) => relative(site, f)).filter((f) => !/\.(br|gz)$/.test(f) && f !== 'rooms.json');

const decode = { br: brotliDecompressSync, gzip: gunzipSync, '': (b) => b };

let server;
before(async () => {
    server = await startServer({ site });
});
after(() => server.stop());

async function get(path, headers, options) {
    const response = await exchange(server.port, getRequest(path, headers), options);
    response.conn.close();
    return response;
}

describe('every file of the site', () => {
    test('has its Brotli and gzip copies, but PNG pictures (deflated already)', () => {
        for (const file of files) {
            const copies = ['br', 'gz'].filter((s) => {
                try {
                    return statSync(join(site, `${file}.${s}`)).isFile();
                } catch {
                    return false;
                }
            });
            assert.deepEqual(copies, file.endsWith('.png') ? [] : ['br', 'gz'], file);
        }
    });

    // [Accept-Encoding (none: not sent), the coding sent]
    const cases = [
        [undefined, ''],
        ['br', 'br'],
        ['gzip', 'gzip'],
        ['gzip, deflate, br, zstd', 'br'],
        ['x-gzip', 'gzip'],
        ['br;q=0.5, gzip', 'gzip'],
        ['br;q=0, gzip;q=0', ''],
        ['*', 'br'],
        ['*;q=0.1, br;q=0', 'gzip'],
        ['identity', ''],
        ['deflate', ''],
    ];
    for (const [accept, coding] of cases) {
        test(`Accept-Encoding ${accept ?? '(none)'}: ${coding || 'the file itself'}, the same bytes once decoded`, async () => {
            for (const file of files) {
                const response = await get(`/${file}`, accept === undefined ? {} : { 'Accept-Encoding': accept });
                const expected = file.endsWith('.png') ? '' : coding;
                assert.equal(response.status, 200, file);
                assert.equal(response.headers['content-encoding'] ?? '', expected, file);
                assert.equal(response.headers.vary, 'Accept-Encoding', file);
                assert.equal(response.headers['cache-control'], 'no-cache', file);
                assert.ok(decode[expected](response.body).equals(readFileSync(join(site, file))), file);
            }
        });
    }
});

describe('validators', () => {
    test('each copy has an ETag of its own; asking again with it or the date costs a 304', async () => {
        const tags = new Set();
        for (const coding of ['br', 'gzip', 'identity']) {
            const first = await get('/quillmarsh.wasm', { 'Accept-Encoding': coding });
            const { etag } = first.headers;
            assert.match(etag, /^"[0-9a-z-]+"$/);
            tags.add(etag);
            const modified = first.headers['last-modified'];
            assert.match(modified, /^[A-Z][a-z]{2}, \d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d GMT$/);
            // [validators sent, status]
            const cases = [
                [{ 'If-None-Match': etag }, 304],
                [{ 'If-None-Match': `W/${etag}` }, 304],
                [{ 'If-None-Match': `"other", ${etag}` }, 304],
                [{ 'If-None-Match': '*' }, 304],
                [{ 'If-None-Match': '"other"' }, 200],
                [{ 'If-Modified-Since': modified }, 304],
                [{ 'If-Modified-Since': 'Thu, 01 Jan 1970 00:00:00 GMT' }, 200],
                [{ 'If-Modified-Since': 'yesterday' }, 200],
                [{ 'If-None-Match': '"other"', 'If-Modified-Since': modified }, 200],
            ];
            for (const [validators, status] of cases) {
                const again = await get('/quillmarsh.wasm', { 'Accept-Encoding': coding, ...validators });
                assert.equal(again.status, status, `${coding} ${JSON.stringify(validators)}`);
                if (status === 304) {
                    assert.equal(again.body.length, 0);
                    assert.equal(again.headers.etag, etag);
                    assert.equal(again.headers.vary, 'Accept-Encoding');
                }
            }
        }
        assert.equal(tags.size, 3);
    });

    test('HEAD gives the headers of the copy GET would send', async () => {
        const full = await get('/main.mjs', { 'Accept-Encoding': 'br' });
        const response = await exchange(server.port, getRequest('/main.mjs', { 'Accept-Encoding': 'br' }, { method: 'HEAD' }), { head: true });
        response.conn.close();
        for (const name of ['content-encoding', 'content-length', 'etag', 'content-type', 'vary'])
            assert.equal(response.headers[name], full.headers[name], name);
        assert.equal(Number(response.headers['content-length']), full.body.length);
    });
});

test('a copy older than its file (left from an earlier build) is never sent', async () => {
    const copy = scratchFolder('site');
    cpSync(site, copy, { recursive: true, preserveTimestamps: true });
    const later = new Date(Date.now() + 60000);
    utimesSync(join(copy, 'index.html'), later, later); // the file changed after its copies were made
    const edited = await startServer({ site: copy });
    try {
        const response = await exchange(edited.port, getRequest('/', { 'Accept-Encoding': 'br, gzip' }));
        response.conn.close();
        assert.equal(response.headers['content-encoding'], undefined);
        assert.ok(response.body.equals(readFileSync(join(copy, 'index.html'))));
        const fresh = await exchange(edited.port, getRequest('/main.mjs', { 'Accept-Encoding': 'br, gzip' }));
        fresh.conn.close();
        assert.equal(fresh.headers['content-encoding'], 'br');
    } finally {
        await edited.stop();
    }
});
