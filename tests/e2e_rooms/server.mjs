// quillmarsh-server started for real by a test: on loopback, at a port of
// its own choosing, with a data folder the test gives (so a restarted server
// finds its rooms again).
import { spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const SERVER = process.env.QUILL_SERVER ?? new URL('../../build/server/quillmarsh-server', import.meta.url).pathname;

export function scratchFolder(name = 'rooms') {
    return mkdtempSync(join(tmpdir(), `quill-${name}-`));
}

export async function startServer({ data = scratchFolder(), site, listen = '127.0.0.1:0', extra = [] } = {}) {
    const args = ['--listen', listen, '--data', data, ...extra];
    if (site) args.push('--site', site);
    const child = spawn(SERVER, args, { stdio: ['ignore', 'inherit', 'pipe'] });
    let stderr = '';
    const port = await new Promise((resolve, reject) => {
        child.stderr.on('data', (chunk) => {
            stderr += chunk;
            const m = /listening on http:\/\/[^ ]*:(\d+)\//.exec(stderr);
            if (m) resolve(Number(m[1]));
        });
        child.on('exit', (code) => reject(new Error(`quillmarsh-server exited (${code}): ${stderr}`)));
    });
    const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
    return {
        port,
        data,
        origin: `http://127.0.0.1:${port}`,
        socketUrl: `ws://127.0.0.1:${port}/rooms`,
        stderr: () => stderr,
        exited,
        async stop(signal = 'SIGTERM') {
            if (child.exitCode === null && child.signalCode === null) child.kill(signal);
            return exited;
        },
    };
}
