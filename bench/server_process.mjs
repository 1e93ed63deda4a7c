// quillmarsh-server (build/server/, or QUILL_SERVER) started for a
// benchmark: on loopback at a port of its choosing, with a data folder of
// its own that stop() removes.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const SERVER = process.env.QUILL_SERVER ?? new URL('../build/server/quillmarsh-server', import.meta.url).pathname;

export async function benchServer(flags = []) {
    const data = mkdtempSync(join(tmpdir(), 'quill-bench-'));
    const child = spawn(SERVER, ['--listen', '127.0.0.1:0', '--data', data, ...flags], { stdio: ['ignore', 'inherit', 'pipe'] });
    let stderr = '';
    const exited = new Promise((resolve) => child.on('exit', resolve));
    const port = await new Promise((resolve, reject) => {
        child.stderr.on('data', (chunk) => {
            stderr += chunk;
            const m = /listening on http:\/\/[^ ]*:(\d+)\//.exec(stderr);
            if (m) resolve(Number(m[1]));
        });
        child.on('exit', (code) => reject(new Error(`quillmarsh-server exited (${code}): ${stderr}`)));
    });
    return {
        port,
        pid: child.pid,
        stderr: () => stderr,
        async stop() {
            child.kill('SIGTERM');
            await exited;
            rmSync(data, { recursive: true, force: true });
        },
    };
}
