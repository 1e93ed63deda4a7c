// node bench/first_visit.mjs SITE [--accept br|gzip|identity]...: the bytes
// a first visit to quillmarsh-server downloads, in headless Chromium (Debian's,
// through tests/e2e_web's playwright-core). A fresh browser loads the page to
// its title and lets its service worker install (its precache takes what the
// page loaded from the browser's cache and asks the host for the rest); every
// byte the server sends it is counted on the way, through a small TCP relay
// in front of the server, headers included, with each response it was part
// of. --accept sets the Accept-Encoding of every request as the relay passes
// it on (the browser's own offers br and gzip); by default the visit is made
// with each of br, gzip and identity in turn. VERBOSE=1 lists each response:
// status, coding, body + header bytes, the request and who asked (its
// Sec-Fetch-Dest: document, script, image, serviceworker, or empty for a
// fetch, the worker's among them).
import { createServer, connect } from 'node:net';
import { loadavg } from 'node:os';

import { launchChromium } from '../tests/e2e_web/browser.mjs';
import { benchServer } from './server_process.mjs';

const args = process.argv.slice(2);
const site = args[0];
if (!site) throw new Error('usage: node bench/first_visit.mjs SITE [--accept br|gzip|identity]...');
const accepts = args.flatMap((a, i) => (args[i - 1] === '--accept' ? [a] : []));
const QUIET_MS = 1000; // the visit is over once no byte has passed for this long
const OFFERED = { br: 'br', gzip: 'gzip', identity: null };

// Reads HTTP/1.1 messages off one direction of a connection: onHeader(lines)
// for each header, which returns how many body bytes follow it.
function messageReader(onHeader) {
    let pending = Buffer.alloc(0);
    let body = 0;
    let raw = false;
    return {
        feed(chunk) {
            pending = Buffer.concat([pending, chunk]);
            while (!raw) {
                if (body > 0) {
                    const take = Math.min(body, pending.length);
                    body -= take;
                    pending = pending.subarray(take);
                    if (body > 0) return;
                }
                const end = pending.indexOf('\r\n\r\n');
                if (end < 0) return;
                const lines = pending.subarray(0, end).toString('latin1').split('\r\n');
                pending = pending.subarray(end + 4);
                body = onHeader(lines, end + 4);
                if (body < 0) raw = true;
            }
        },
    };
}

const field = (lines, name) => lines.find((l) => l.toLowerCase().startsWith(`${name}:`))?.slice(name.length + 1).trim();

// A relay in front of the server that counts what it sends each way, and
// gives every response's status, coding and size with its request.
async function countingRelay(port, accept) {
    const responses = [];
    let lastByte = Date.now();
    const relay = createServer((client) => {
        const upstream = connect(port, '127.0.0.1');
        const asked = [];
        const requests = messageReader((lines) => {
            asked.push({ line: lines[0], dest: field(lines, 'sec-fetch-dest') ?? '' });
            return Number(field(lines, 'content-length') ?? 0);
        });
        const answers = messageReader((lines, headerBytes) => {
            const request = asked.shift() ?? { line: '?' };
            const status = Number(lines[0].split(' ')[1]);
            const length = Number(field(lines, 'content-length') ?? 0);
            const body = request.line.startsWith('HEAD ') || status === 304 || status < 200 ? 0 : length;
            responses.push({ request: request.line.split(' ').slice(0, 2).join(' '), dest: request.dest, status,
                coding: field(lines, 'content-encoding') ?? '', header: headerBytes, body });
            return status === 101 ? -1 : body;
        });
        // The request's Accept-Encoding as this run asks, the rest as sent.
        const rewrite = (chunk) => {
            if (accept === undefined) return chunk;
            const text = chunk.toString('latin1');
            const value = OFFERED[accept];
            return Buffer.from(text.replace(/\r\naccept-encoding:[^\r]*/gi, value ? `\r\nAccept-Encoding: ${value}` : ''), 'latin1');
        };
        client.on('data', (chunk) => {
            lastByte = Date.now();
            const sent = rewrite(chunk);
            requests.feed(sent);
            upstream.write(sent);
        });
        upstream.on('data', (chunk) => {
            lastByte = Date.now();
            answers.feed(chunk);
            client.write(chunk);
        });
        for (const [a, b] of [[client, upstream], [upstream, client]]) {
            a.on('end', () => b.end());
            a.on('error', () => b.destroy());
        }
    });
    await new Promise((resolve) => relay.listen(0, '127.0.0.1', resolve));
    return {
        url: `http://127.0.0.1:${relay.address().port}/`,
        responses,
        quietFor: () => Date.now() - lastByte,
        close: () => relay.close(),
    };
}

async function firstVisit(browser, port, accept) {
    const relay = await countingRelay(port, accept);
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    try {
        const page = await context.newPage();
        await page.goto(relay.url);
        await page.waitForFunction(() => document.body.dataset.state === 'ready');
        await page.evaluate(() => navigator.serviceWorker.ready);
        while (relay.quietFor() < QUIET_MS) await new Promise((resolve) => setTimeout(resolve, 100));
        return relay.responses;
    } finally {
        await context.close();
        relay.close();
    }
}

const server = await benchServer(['--site', site]);
const browser = await launchChromium();
try {
    console.log(`load average before: ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
    for (const accept of accepts.length ? accepts : ['br', 'gzip', 'identity']) {
        const responses = await firstVisit(browser, server.port, accept);
        const header = responses.reduce((n, r) => n + r.header, 0);
        const body = responses.reduce((n, r) => n + r.body, 0);
        if (process.env.VERBOSE) {
            for (const r of responses) console.log(`  ${r.status} ${r.coding.padEnd(4)} ${String(r.body).padStart(6)} + ${r.header} ${r.request} (${r.dest})`);
        }
        const full = responses.filter((r) => r.status === 200).length;
        const revalidated = responses.filter((r) => r.status === 304).length;
        console.log(`first visit, Accept-Encoding ${accept}: ${responses.length} responses (${full} in full, ${revalidated} not modified), ` +
            `${header + body} bytes (${((header + body) / 1000).toFixed(1)} kB): ${body} of bodies, ${header} of headers`);
    }
    console.log(`load average after: ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
} finally {
    await browser.close();
    await server.stop();
}
