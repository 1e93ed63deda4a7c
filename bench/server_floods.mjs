// node bench/server_floods.mjs [FLOOD...] [--count N] [--addresses N] [-- SERVER_FLAGS...]:
// quillmarsh-server (build/server/, or QUILL_SERVER) started on loopback with
// a data folder of its own, then flooded; for each flood, the server's
// memory (PSS of it and its games' processes) and process count before, while
// the flood holds what it made and after, with how a new client fares
// meanwhile. The flood's sockets come from worker processes (each with its
// own descriptors) spread over --addresses loopback addresses (127.0.x.y).
//
// Floods (all by default), each an entry of FLOODS below; add one there:
//   connections  sockets upgraded to the rooms' socket that never ask for a room
//   bodies       GET requests announcing a 1 MiB body and sending it
//   messages     WebSocket messages announcing 60 KiB, 48 KiB of them sent
import { fork } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { connect } from 'node:net';
import { loadavg } from 'node:os';

import { clientFrame, getRequest, parseResponse, rawSocket, upgradeRequest } from '../tests/e2e_rooms/raw.mjs';
import { processTree } from '../tests/e2e_rooms/processes.mjs';
import { benchServer } from './server_process.mjs';

const PER_WORKER = 4000; // sockets a worker process opens at most

// What each socket of a flood does once connected: send its bytes, and
// report whether the server answered it with a refusal (a 503 or a close).
const FLOODS = {
    connections: {
        about: 'upgraded sockets that never ask for a room',
        count: 20200,
        bytes: () => [Buffer.from(upgradeRequest())],
    },
    bodies: {
        about: 'GETs announcing a 1 MiB body, and sending it',
        count: 2000,
        bytes: () => [Buffer.from(getRequest('/', { 'Content-Length': String(1 << 20) })), Buffer.alloc(1 << 20, 'x')],
    },
    messages: {
        about: 'WebSocket messages announcing 60 KiB, 48 KiB of them sent',
        count: 5000,
        bytes: () => [Buffer.from(upgradeRequest()), clientFrame(1, Buffer.alloc(48 << 10, 'x'), { length: 60 << 10 })],
        afterUpgrade: true,
    },
};

// ---- a worker: opens its share of a flood's sockets and holds them ----
async function worker({ flood, port, addresses }) {
    const spec = FLOODS[flood];
    const sockets = [];
    const counts = { opened: 0, refused: 0, failed: 0 };
    const open = (address) => new Promise((resolve) => {
        const s = connect({ port, host: '127.0.0.1', localAddress: address });
        let received = Buffer.alloc(0);
        let upgraded = false;
        s.on('connect', () => {
            counts.opened += 1;
            const [first, ...rest] = spec.bytes();
            s.write(first);
            if (!spec.afterUpgrade) for (const b of rest) s.write(b);
            s.rest = rest;
            resolve();
        });
        s.on('data', (chunk) => {
            received = Buffer.concat([received, chunk]);
            const response = !upgraded && parseResponse(received);
            if (response && response.status === 101) {
                upgraded = true;
                if (spec.afterUpgrade) for (const b of s.rest) s.write(b);
            } else if (response && !s.counted) {
                s.counted = true;
                counts.refused += 1;
            }
        });
        s.on('error', () => {
            if (!s.connecting) return;
            counts.failed += 1;
            resolve();
        });
        sockets.push(s);
    });
    const total = Number(process.env.FLOOD_COUNT);
    for (let i = 0; i < total; ++i) {
        await open(addresses[i % addresses.length]);
    }
    process.send({ ready: true });
    process.on('message', (m) => {
        if (m === 'count') {
            const stillOpen = sockets.filter((s) => !s.destroyed && !s.readableEnded).length;
            process.send({ counts: { ...counts, stillOpen } });
        } else if (m === 'close') {
            for (const s of sockets) s.destroy();
            process.send({ closed: true });
            setTimeout(() => process.exit(0), 50);
        }
    });
}

if (process.argv[2] === '--worker') {
    await worker(JSON.parse(process.argv[3]));
} else {
    await main();
}

// ---- the server's figures ----
function figures(pid) {
    let pss = 0;
    let processes = 0;
    for (const p of processTree(pid)) {
        try {
            const rollup = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
            pss += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)[1]);
            processes += 1;
        } catch {
            // gone meanwhile
        }
    }
    const fds = readdirSync(`/proc/${pid}/fd`).length;
    return { mib: pss / 1024, processes, fds };
}

function cpuSeconds(pid) {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / 100;
}

// A new client meanwhile: a GET of rooms.json and a room made, in ms
// (or why not).
async function newClient(server) {
    const started = performance.now();
    const got = await new Promise((resolve) => {
        const s = connect({ port: server.port, host: '127.0.0.1', localAddress: '127.0.0.250' });
        let received = Buffer.alloc(0);
        const timer = setTimeout(() => { s.destroy(); resolve('no answer in 10 s'); }, 10000);
        s.on('connect', () => s.write(getRequest('/rooms.json')));
        s.on('data', (c) => {
            received = Buffer.concat([received, c]);
            const r = parseResponse(received);
            if (r) { clearTimeout(timer); s.destroy(); resolve(r.status === 200 ? performance.now() - started : `HTTP ${r.status}`); }
        });
        s.on('error', (e) => { clearTimeout(timer); resolve(e.code); });
    });
    const roomStart = performance.now();
    let room;
    try {
        const ws = await rawSocket(server.port, { localAddress: '127.0.0.250' });
        ws.send(clientFrame(1, Buffer.from('{"type":"create","name":"flood"}')));
        await ws.until((b) => (b.includes('"welcome"') ? true : undefined), 10000);
        room = performance.now() - roomStart;
        ws.close();
    } catch (e) {
        room = e.message.slice(0, 40);
    }
    const ms = (v) => (typeof v === 'number' ? `${v.toFixed(1)} ms` : v);
    return `GET ${ms(got)}, a room ${ms(room)}`;
}

function parseArgs(argv) {
    const split = argv.indexOf('--');
    const own = split < 0 ? argv : argv.slice(0, split);
    const serverFlags = split < 0 ? [] : argv.slice(split + 1);
    const option = (name) => {
        const i = own.indexOf(name);
        return i < 0 ? undefined : Number(own[i + 1]);
    };
    const floods = own.filter((a, i) => !a.startsWith('--') && !own[i - 1]?.startsWith('--'));
    return { floods: floods.length ? floods : Object.keys(FLOODS), count: option('--count'), addresses: option('--addresses') ?? 2, serverFlags };
}

function loopbackAddresses(n) {
    return Array.from({ length: n }, (_, i) => `127.0.${1 + Math.floor(i / 250)}.${1 + (i % 250)}`);
}

async function flood(server, name, count, addresses) {
    const workers = [];
    const addressList = loopbackAddresses(addresses);
    const shares = Math.ceil(count / PER_WORKER);
    for (let w = 0; w < shares; ++w) {
        const mine = Math.min(PER_WORKER, count - w * PER_WORKER);
        // each worker its own addresses, where there are enough
        const share = addressList.length >= shares ? addressList.filter((_, i) => i % shares === w) : addressList;
        workers.push(fork(new URL(import.meta.url).pathname,
            ['--worker', JSON.stringify({ flood: name, port: server.port, addresses: share })],
            { env: { ...process.env, FLOOD_COUNT: String(mine) } }));
    }
    const ask = (child, message, key) => new Promise((resolve) => {
        const on = (m) => { if (m[key]) { child.off('message', on); resolve(m[key]); } };
        child.on('message', on);
        if (message) child.send(message);
    });
    await Promise.all(workers.map((w) => ask(w, null, 'ready')));
    return {
        async counts() {
            const all = await Promise.all(workers.map((w) => ask(w, 'count', 'counts')));
            return all.reduce((a, c) => Object.fromEntries(Object.keys(c).map((k) => [k, (a[k] ?? 0) + c[k]])), {});
        },
        close: () => Promise.all(workers.map((w) => ask(w, 'close', 'closed'))),
    };
}

async function main() {
    const { floods, count, addresses, serverFlags } = parseArgs(process.argv.slice(2));
    const server = await benchServer(serverFlags);
    const show = (f) => `${f.mib.toFixed(0)} MiB, ${f.processes} processes, ${f.fds} descriptors`;
    try {
        console.log(`quillmarsh-server ${serverFlags.join(' ')}; load average ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
        console.log(server.stderr().trim().split('\n')[0]);
        for (const name of floods) {
            const spec = FLOODS[name];
            if (!spec) throw new Error(`no flood ${name}: ${Object.keys(FLOODS).join(', ')}`);
            const n = count ?? spec.count;
            const before = figures(server.pid);
            const started = performance.now();
            const made = await flood(server, name, n, addresses);
            const seconds = (performance.now() - started) / 1000;
            await new Promise((resolve) => setTimeout(resolve, 1000));
            const held = figures(server.pid);
            const cpu0 = cpuSeconds(server.pid);
            const client = await newClient(server);
            await new Promise((resolve) => setTimeout(resolve, 2000));
            const cpu = (cpuSeconds(server.pid) - cpu0) / ((performance.now() - started) / 1000 - seconds - 1);
            const atOnce = await made.counts();
            // past the join deadline (10 s by default) and the 5 s a closed
            // socket has to answer the close
            await new Promise((resolve) => setTimeout(resolve, 16000));
            const later = await made.counts();
            const afterDeadline = figures(server.pid);
            await made.close();
            await new Promise((resolve) => setTimeout(resolve, 1000));
            const after = figures(server.pid);
            console.log(`\n${name}: ${n} ${spec.about}, from ${addresses} addresses, opened in ${seconds.toFixed(1)} s`);
            console.log(`  before:           ${show(before)}`);
            console.log(`  flood held:       ${show(held)}; server CPU ${(100 * cpu).toFixed(0)} % of a core; refused at once ${atOnce.refused}, open ${atOnce.stillOpen}`);
            console.log(`  a new client:     ${client}`);
            console.log(`  16 s later:       ${show(afterDeadline)}; still open ${later.stillOpen}`);
            console.log(`  flood closed:     ${show(after)}`);
        }
        console.log(`\nload average ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
    } finally {
        await server.stop();
    }
}
