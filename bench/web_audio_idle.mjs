// node bench/web_audio_idle.mjs [WEB_DIR]: the web build's cost while the
// game waits at its first roll prompt, in headless Chromium with its sound
// going to a PulseAudio server of our own (a null sink). Prints the CPU over
// 10 s of each kind of Chromium process, the audio service's apart, and of
// the sound server. WEB_DIR (the site folder) defaults to build/web/site
// (tests/e2e_web builds it);
// playwright-core comes from tests/e2e_web (npm ci there).
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { findOnPath } from '../tests/e2e_web/browser.mjs';
import { serve } from '../tests/e2e_web/server.mjs';
import { startSoundServer } from './sound_server.mjs';
import { chromium } from '../tests/e2e_web/node_modules/playwright-core/index.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const webDir = process.argv[2] ?? join(here, '..', 'build', 'web', 'site');
const seconds = Number(process.env.QUILL_IDLE_SECONDS ?? 10);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// CPU seconds of each thread of a process (from their schedstat, in ns).
function threadSeconds(pid) {
    const threads = new Map();
    try {
        for (const task of readdirSync(`/proc/${pid}/task`)) {
            try {
                threads.set(task, Number(readFileSync(`/proc/${pid}/task/${task}/schedstat`, 'utf8').split(' ')[0]) / 1e9);
            } catch {
                // a thread gone meanwhile
            }
        }
    } catch {
        // the process gone
    }
    return threads;
}

// CPU seconds a process spent between two readings, thread by thread (a
// thread that ended meanwhile takes its time with it).
function spent(before, after) {
    let total = 0;
    for (const [task, seconds] of after) total += seconds - (before.get(task) ?? 0);
    return total;
}

// Chromium's processes under ours, each with what kind of process it is.
function descendants(root) {
    const parent = new Map();
    for (const name of readdirSync('/proc')) {
        if (!/^\d+$/.test(name)) continue;
        try {
            parent.set(Number(name), Number(readFileSync(`/proc/${name}/stat`, 'utf8').split(') ')[1].split(' ')[1]));
        } catch {
            // gone meanwhile
        }
    }
    const found = [{ pid: root }];
    for (let i = 0; i < found.length; i++) {
        for (const [pid, ppid] of parent) {
            if (ppid !== found[i].pid) continue;
            let args = '';
            try { args = readFileSync(`/proc/${pid}/cmdline`, 'utf8'); } catch { continue; }
            const type = /--type=([\w-]+)/.exec(args)?.[1] ?? 'browser';
            const sub = /--utility-sub-type=([\w.]+)/.exec(args)?.[1];
            found.push({ pid, kind: sub === 'audio.mojom.AudioService' ? 'audio service' : type, args });
        }
    }
    return found.filter(({ args }) => args && /chrom/.test(args.split('\0')[0]));
}

const folder = mkdtempSync(join(tmpdir(), 'quill-web-idle-'));
const { server: soundServer, env } = await startSoundServer(folder);
const site = await serve(webDir);
const browser = await chromium.launch({
    executablePath: findOnPath('chromium'),
    args: ['--no-first-run', '--disable-background-networking', '--autoplay-policy=no-user-gesture-required'],
    chromiumSandbox: process.getuid?.() !== 0,
    env,
});
try {
    const page = await (await browser.newContext()).newPage();
    await page.goto(site.url);
    await page.waitForFunction(() => document.body.dataset.state === 'ready');
    await page.click('#screen');  // the start gesture
    await page.keyboard.press('2');
    await page.keyboard.press('Space');
    await page.waitForFunction(() => document.body.dataset.keyWait === 'roll' && document.body.dataset.wait === 'key');
    await sleep(2000);  // the chime, then the second of silence before resting
    const processes = descendants(process.pid);
    const before = processes.map(({ pid }) => threadSeconds(pid));
    const serverBefore = threadSeconds(soundServer.pid);
    const started = performance.now();
    await sleep(seconds * 1000);
    const wall = (performance.now() - started) / 1000;
    const byKind = new Map();
    processes.forEach(({ pid, kind }, i) => {
        byKind.set(kind, (byKind.get(kind) ?? 0) + spent(before[i], threadSeconds(pid)));
    });
    console.log(`at the roll prompt, ${wall.toFixed(2)} s, ${webDir}`);
    for (const [kind, cpu] of [...byKind].sort()) {
        console.log(`  ${kind.padEnd(14)} ${(100 * cpu / wall).toFixed(2)} % of a core`);
    }
    console.log(`  ${'sound server'.padEnd(14)} ${(100 * spent(serverBefore, threadSeconds(soundServer.pid)) / wall).toFixed(2)} % of a core`);
} finally {
    await browser.close();
    site.close();
    soundServer.kill();
    rmSync(folder, { recursive: true, force: true });
}
