// quillmarsh-server's process started, and its port read from what it
// prints once it listens: the tests' servers (server.mjs) and the
// benchmarks' (bench/) start through this.
import { spawn } from 'node:child_process';

export const SERVER = process.env.QUILL_SERVER ?? new URL('../../build/server/quillmarsh-server', import.meta.url).pathname;

// Starts the server with args, through `launcher` (a command that execs
// it, as prlimit with its options) where one is given; `spawned` hears of
// the child at once. Gives { child, port, stderr() } once it listens.
export async function launchServer(args, { launcher = [], spawned = () => {} } = {}) {
    const [program, ...before] = [...launcher, SERVER];
    const child = spawn(program, [...before, ...args], { stdio: ['ignore', 'inherit', 'pipe'] });
    spawned(child);
    let stderr = '';
    const port = await new Promise((resolve, reject) => {
        child.stderr.on('data', (chunk) => {
            stderr += chunk;
            const m = /listening on http:\/\/[^ ]*:(\d+)\//.exec(stderr);
            if (m) resolve(Number(m[1]));
        });
        child.on('exit', (code) => reject(new Error(`quillmarsh-server exited (${code}): ${stderr}`)));
    });
    return { child, port, stderr: () => stderr };
}
