// node --experimental-websocket bench/flood_creations.mjs [--count N] [--seconds N]:
// quillmarsh-server (build/server/, or QUILL_SERVER) started on loopback with
// a data folder of its own, then flooded with room creations from one
// address (connect, create, close at once), as the attack that made 3,019
// rooms in 0.9 s; for each of the servers' settings below, the rooms made
// and refused, then the server's memory (PSS of it and its games'
// processes, each shared page counted once) and process count right after
// the flood, and how long until the games of the rooms left alone stopped
// (at most --seconds), with the figures then.
//
// Settings (SETTINGS below): the defaults; the limit per address lifted (as a
// flood from many addresses would be), leaving the limit of games at once;
// both lifted, as the server was before the limits.
import { mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';

import { Device } from '../tests/e2e_rooms/device.mjs';
import { launchServer } from '../tests/e2e_rooms/launch.mjs';
import { processTree, pssKiB } from '../tests/e2e_rooms/processes.mjs';

const SETTINGS = {
    defaults: [],
    'no limit per address': ['--creations-per-minute', '1000000'],
    'no limits': ['--creations-per-minute', '1000000', '--max-games', '1000000'],
};

function option(name, fallback) {
    const at = process.argv.indexOf(name);
    return at > 0 ? Number(process.argv[at + 1]) : fallback;
}
const COUNT = option('--count', 3000);
const SECONDS = option('--seconds', 120);

async function startServer(flags) {
    const data = mkdtempSync(join(tmpdir(), 'quill-flood-'));
    const { child, port } = await launchServer(['--listen', '127.0.0.1:0', '--data', data, ...flags]);
    const exited = new Promise((resolve) => child.on('exit', resolve));
    return {
        pid: child.pid,
        url: `ws://127.0.0.1:${port}/rooms`,
        async stop() {
            child.kill('SIGTERM');
            await exited;
            rmSync(data, { recursive: true, force: true });
        },
    };
}

// COUNT creations, 50 at a time, each creator gone once answered.
async function flood(url) {
    let made = 0;
    let refused = 0;
    const started = Date.now();
    for (let done = 0; done < COUNT; done += 50) {
        await Promise.all(Array.from({ length: Math.min(50, COUNT - done) }, async () => {
            const d = await Device.open(url);
            d.send({ type: 'create', name: 'flood' });
            const answer = await d.nextOrClose('welcome', 30000);
            if (answer.closed) {
                refused += 1;
            } else {
                made += 1;
                await d.close();
            }
        }));
    }
    return { made, refused, flood_seconds: (Date.now() - started) / 1000 };
}

function figures(pid) {
    const pids = processTree(pid);
    return { processes: pids.length, pss_mib: Math.round(pssKiB(pids) / 1024) };
}

for (const [name, flags] of Object.entries(SETTINGS)) {
    const server = await startServer(flags);
    try {
        const idle = figures(server.pid);
        const result = await flood(server.url);
        const after = figures(server.pid);
        const started = Date.now();
        let later = after;
        while (later.processes > idle.processes && Date.now() - started < SECONDS * 1000) {
            await new Promise((resolve) => setTimeout(resolve, 500));
            later = figures(server.pid);
        }
        console.log(JSON.stringify({
            settings: name, flags, tries: COUNT, ...result,
            idle, after_flood: after,
            games_stopped_after_seconds: later.processes <= idle.processes ? (Date.now() - started) / 1000 : null,
            then: later, load_average: loadavg().map((l) => l.toFixed(1)),
        }));
    } finally {
        await server.stop();
    }
}
