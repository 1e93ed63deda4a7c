// A client that writes its bytes as they are, for what an ordinary one
// will not send: malformed HTTP, a body the server must not wait for, a
// WebSocket frame cut short, a flood of pings; from a loopback address of
// its choosing (all of 127.0.0.0/8 reaches the server on 127.0.0.1).
import { randomBytes } from 'node:crypto';
import { connect } from 'node:net';

import { PROTOCOL } from './device.mjs';

// A TCP connection that keeps what it receives, and says when it ends.
export function rawConnection(port, { localAddress } = {}) {
    const socket = connect({ port, host: '127.0.0.1', localAddress });
    const conn = {
        socket,
        received: Buffer.alloc(0),
        ended: new Promise((resolve) => socket.on('close', resolve)),
        waiters: [],
        send(bytes) { socket.write(bytes); },
        close() { socket.destroy(); return conn.ended; },
        // Resolves once test(received) gives a value, which it resolves
        // with; rejects after ms, or when the connection ends first.
        until(test, ms = 5000) {
            return new Promise((resolve, reject) => {
                const timer = setTimeout(() => done(new Error(`nothing after ${ms} ms; got ${JSON.stringify(conn.received.toString('latin1').slice(0, 300))}`)), ms);
                const look = (ended) => {
                    const value = test(conn.received);
                    if (value !== undefined) return done(null, value);
                    if (ended) done(new Error(`connection ended; got ${JSON.stringify(conn.received.toString('latin1').slice(0, 300))}`));
                    return value !== undefined;
                };
                const done = (error, value) => {
                    clearTimeout(timer);
                    conn.waiters = conn.waiters.filter((w) => w !== look);
                    if (error) reject(error);
                    else resolve(value);
                    return true;
                };
                conn.waiters.push(look);
                look(socket.destroyed);
            });
        },
    };
    socket.on('data', (chunk) => {
        conn.received = Buffer.concat([conn.received, chunk]);
        for (const w of [...conn.waiters]) w(false);
    });
    socket.on('close', () => { for (const w of [...conn.waiters]) w(true); });
    socket.on('error', () => {});
    conn.opened = new Promise((resolve, reject) => {
        socket.on('connect', () => resolve(conn));
        socket.on('error', reject);
    });
    return conn;
}

// The first whole HTTP response in bytes: { status, headers (lower-case
// names), body, size (of the header and body) }, or undefined while it is
// not all there. A response to HEAD has no body (head: true).
export function parseResponse(bytes, { head = false } = {}) {
    const end = bytes.indexOf('\r\n\r\n');
    if (end < 0) return undefined;
    const [statusLine, ...lines] = bytes.subarray(0, end).toString('latin1').split('\r\n');
    const headers = {};
    for (const line of lines) {
        const colon = line.indexOf(':');
        const name = line.slice(0, colon).trim().toLowerCase();
        headers[name] = headers[name] === undefined ? line.slice(colon + 1).trim() : `${headers[name]}, ${line.slice(colon + 1).trim()}`;
    }
    const status = Number(statusLine.split(' ')[1]);
    const length = head || status === 304 || status === 101 ? 0 : Number(headers['content-length'] ?? 0);
    if (bytes.length < end + 4 + length) return undefined;
    return { status, headers, body: bytes.subarray(end + 4, end + 4 + length), size: end + 4 + length };
}

// Sends request (a string or bytes) on a new connection and gives the
// response, as parseResponse, with the connection (still open).
export async function exchange(port, request, { localAddress, head, ms } = {}) {
    const conn = rawConnection(port, { localAddress });
    await conn.opened;
    conn.send(request);
    const response = await conn.until((b) => parseResponse(b, { head }), ms);
    return { ...response, conn };
}

export function getRequest(path, headers = {}, { method = 'GET' } = {}) {
    const lines = [`${method} ${path} HTTP/1.1`, 'Host: 127.0.0.1', ...Object.entries(headers).map(([k, v]) => `${k}: ${v}`)];
    return `${lines.join('\r\n')}\r\n\r\n`;
}

export const upgradeHeaders = {
    Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13',
    'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==', 'Sec-WebSocket-Protocol': PROTOCOL,
};

// The request line and header of an upgrade to the rooms' socket.
export function upgradeRequest({ host = '127.0.0.1', origin, target = '/rooms', extra = {} } = {}) {
    const lines = [`GET ${target} HTTP/1.1`, `Host: ${host}`,
        ...Object.entries({ ...upgradeHeaders, ...(origin ? { Origin: origin } : {}), ...extra }).map(([k, v]) => `${k}: ${v}`)];
    return `${lines.join('\r\n')}\r\n\r\n`;
}

// One frame as a client writes it (masked). length: what the header
// announces, which may be more than payload holds.
export function clientFrame(opcode, payload = Buffer.alloc(0), { fin = true, length = payload.length } = {}) {
    const head = [((fin ? 0x80 : 0) | opcode)];
    if (length < 126) head.push(0x80 | length);
    else if (length < 65536) head.push(0x80 | 126, length >> 8, length & 255);
    else {
        head.push(0x80 | 127);
        for (let shift = 56; shift >= 0; shift -= 8) head.push(Number((BigInt(length) >> BigInt(shift)) & 255n));
    }
    const mask = randomBytes(4);
    const body = Buffer.from(payload);
    for (let i = 0; i < body.length; ++i) body[i] ^= mask[i % 4];
    return Buffer.concat([Buffer.from(head), mask, body]);
}

// The server's frames in bytes (unmasked): [{ opcode, payload }], and
// where the first incomplete one starts.
export function serverFrames(bytes) {
    const frames = [];
    let at = 0;
    while (at + 2 <= bytes.length) {
        let length = bytes[at + 1] & 127;
        let start = at + 2;
        if (length === 126) {
            if (start + 2 > bytes.length) break;
            length = bytes.readUInt16BE(start);
            start += 2;
        } else if (length === 127) {
            if (start + 8 > bytes.length) break;
            length = Number(bytes.readBigUInt64BE(start));
            start += 8;
        }
        if (start + length > bytes.length) break;
        frames.push({ opcode: bytes[at] & 15, payload: bytes.subarray(start, start + length) });
        at = start + length;
    }
    return frames;
}

// A rooms' socket opened by hand: the connection, past the 101, whose
// received bytes are the server's frames from there on.
export async function rawSocket(port, options = {}) {
    const conn = rawConnection(port, options);
    await conn.opened;
    conn.send(upgradeRequest());
    const response = await conn.until((b) => parseResponse(b));
    if (response.status !== 101) throw new Error(`upgrade answered ${response.status}`);
    conn.received = conn.received.subarray(response.size);
    // The close frame the server sent: { code, reason }.
    conn.closeFrame = (ms) => conn.until((b) => {
        const close = serverFrames(b).find((f) => f.opcode === 8);
        return close && { code: close.payload.readUInt16BE(0), reason: close.payload.subarray(2).toString('utf8') };
    }, ms);
    return conn;
}
