// quillmarsh-server (build/server/, or QUILL_SERVER) started for a
// benchmark: on loopback at a port of its choosing, with a data folder of
// its own that stop() removes.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { launchServer } from '../tests/e2e_rooms/launch.mjs';

export async function benchServer(flags = []) {
    const data = mkdtempSync(join(tmpdir(), 'quill-bench-'));
    const { child, port, stderr } = await launchServer(['--listen', '127.0.0.1:0', '--data', data, ...flags]);
    const exited = new Promise((resolve) => child.on('exit', resolve));
    return {
        port,
        pid: child.pid,
        stderr,
        async stop() {
            child.kill('SIGTERM');
            await exited;
            rmSync(data, { recursive: true, force: true });
        },
    };
}
