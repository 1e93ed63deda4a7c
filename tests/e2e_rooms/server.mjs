// quillmarsh-server started for real by a test: on loopback, at a port of
// its own choosing, with a data folder the test gives (so a restarted server
// finds its rooms again), or with a Redis the test started (`redis`: its
// socket), where several servers share the rooms.
import { spawn } from 'node:child_process';
import { connect } from 'node:net';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { after } from 'node:test';
import { join } from 'node:path';

import { launchServer } from './launch.mjs';

export { SERVER } from './launch.mjs';

export const REDIS_SERVER = process.env.QUILL_REDIS_SERVER ?? 'redis-server';
export const REDIS_CLI = process.env.QUILL_REDIS_CLI ?? 'redis-cli';

// The scratch folders this process made, and the servers it started that
// still run: after the file's tests, however they went, the servers are
// killed and the folders removed (a server left running by a failed test
// would keep the process from ever ending).
const scratch = [];
const running = new Set();
function removeScratch() {
    for (const folder of scratch.splice(0)) rmSync(folder, { recursive: true, force: true, maxRetries: 5 });
}
after(async () => {
    await Promise.all([...running].map((child) => new Promise((resolve) => {
        child.on('exit', resolve);
        child.kill('SIGKILL');
    })));
    removeScratch();
});
process.on('exit', removeScratch);

function started(child) {
    running.add(child);
    child.on('exit', () => running.delete(child));
    return child;
}

export function scratchFolder(name = 'rooms') {
    const folder = mkdtempSync(join(tmpdir(), `quill-${name}-`));
    scratch.push(folder);
    return folder;
}

// `launcher`: a command the server is started through (as prlimit with its
// options), which must exec it.
export async function startServer({ data = scratchFolder(), redis, site, listen = '127.0.0.1:0', extra = [], launcher = [] } = {}) {
    const args = ['--listen', listen, ...(redis ? ['--redis', redis] : ['--data', data]), ...extra];
    if (site) args.push('--site', site);
    const { child, port, stderr } = await launchServer(args, { launcher, spawned: started });
    const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
    return {
        port,
        pid: child.pid,
        data,
        origin: `http://127.0.0.1:${port}`,
        socketUrl: `ws://127.0.0.1:${port}/rooms`,
        stderr,
        exited,
        async stop(signal = 'SIGTERM') {
            if (child.exitCode === null && child.signalCode === null) child.kill(signal);
            return exited;
        },
    };
}

// redis-server started for real on a unix socket in a folder of its own (no
// TCP port), keeping what it acknowledges on its disk before it answers
// (appendonly yes, appendfsync always), as the rooms' keys need.
export async function startRedis({ dir = scratchFolder('redis') } = {}) {
    const socket = join(dir, 'redis.sock');
    const child = started(spawn(REDIS_SERVER, [
        '--port', '0', '--unixsocket', socket, '--unixsocketperm', '700', '--dir', dir,
        '--appendonly', 'yes', '--appendfsync', 'always', '--save', '', '--loglevel', 'warning',
        '--logfile', '', '--daemonize', 'no',
    ], { stdio: ['ignore', 'pipe', 'pipe'] }));
    let output = '';
    const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
    await new Promise((resolve, reject) => {
        // Ready once the socket answers; redis-server at --loglevel warning says little.
        const poll = setInterval(() => {
            const probe = connect(socket);
            probe.on('connect', () => { probe.destroy(); clearInterval(poll); resolve(); });
            probe.on('error', () => probe.destroy());
        }, 20);
        for (const s of [child.stdout, child.stderr]) s.on('data', (c) => { output += c; });
        child.on('exit', (code) => { clearInterval(poll); reject(new Error(`redis-server exited (${code}): ${output}`)); });
    });
    return {
        socket,
        dir,
        output: () => output,
        async stop() {
            if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
            return exited;
        },
    };
}
