// node bench/web_tone_lengths.mjs [WEB_DIR]: how exactly the browser sounds
// whole games. Each golden game (tests/game/golden) is played in headless
// Chromium with all its keys typed ahead, its sound going to a PulseAudio
// server of our own; the schedule the page hands Web Audio is compared,
// stretch by stretch, with the game's speaker timeline. Prints the worst
// error of a tone and of a silence inside a sequence, in samples at 48 kHz,
// on a quiet machine and with every core kept busy (one spinning process a
// core, for the run only). WEB_DIR defaults to build/web/site.
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { cpus, tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchChromium } from '../tests/e2e_web/browser.mjs';
import { serve } from '../tests/e2e_web/server.mjs';
import { goldenGame, pageTimeline, speakerProbe, timelineErrors, typeKeys } from '../tests/e2e_web/speaker_log.mjs';
import { startSoundServer } from './sound_server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const webDir = process.argv[2] ?? join(here, '..', 'build', 'web', 'site');
const games = readdirSync(join(here, '..', 'tests', 'game', 'golden'))
    .filter((f) => f.endsWith('.txt')).map((f) => f.slice(0, -4)).sort();

async function play(browser, site, name) {
    const golden = goldenGame(name);
    const context = await browser.newContext();
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.addInitScript(speakerProbe);
    await page.clock.setFixedTime(new Date(golden.seconds * 1000));
    await page.goto(site.url);
    await page.waitForFunction(() => document.body.dataset.state === 'ready');
    await page.click('#screen');
    await typeKeys(page, golden.keys);
    await page.waitForFunction(() => document.body.dataset.state === 'ended', null, { timeout: 120000 });
    const log = await page.evaluate(() => window.speakerLog);
    await context.close();
    return { ...timelineErrors(pageTimeline(log), golden.timeline), stretches: golden.timeline.length, problems };
}

// One spinning process a core, each ending by itself after `seconds`.
function spinners(seconds) {
    return cpus().map(() => spawn('timeout', [String(seconds), 'sh', '-c', 'while :; do :; done'], { stdio: 'ignore' }));
}

const folder = mkdtempSync(join(tmpdir(), 'quill-tone-lengths-'));
const { server: soundServer, env } = await startSoundServer(folder);
const site = await serve(webDir);
const browser = await launchChromium({ env });
try {
    console.log('whole games typed ahead in Chromium through PulseAudio: worst error, samples at 48 kHz');
    for (const busy of [false, true]) {
        const load = busy ? spinners(60 * games.length) : [];
        try {
            const worst = { tone: 0, rest: 0, pitch: 0, compared: 0, problems: [] };
            for (const name of games) {
                const r = await play(browser, site, name);
                worst.tone = Math.max(worst.tone, r.tone);
                worst.rest = Math.max(worst.rest, r.rest);
                worst.pitch += r.pitch;
                worst.compared += r.compared;
                worst.problems.push(...r.problems);
                console.log(`  ${busy ? 'every core busy' : 'quiet'} ${name}: tone ${r.tone}, rest ${r.rest}, pitch differs ${r.pitch}, of ${r.compared} stretches`);
            }
            console.log(`  ${busy ? 'every core busy' : 'quiet'}: worst tone ${worst.tone}, worst rest ${worst.rest}, pitch differs ${worst.pitch}, ${worst.compared} stretches in ${games.length} games, page errors ${worst.problems.length}`);
        } finally {
            for (const p of load) p.kill();
        }
    }
} finally {
    await browser.close();
    site.close();
    soundServer.kill();
    rmSync(folder, { recursive: true, force: true });
}
