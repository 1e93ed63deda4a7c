// node bench/web_figures.mjs SITE: the web build's figures in headless
// Chromium (Debian's, through tests/e2e_web's playwright-core):
//  - bytes of a first visit: every file the site served to a fresh browser
//    (the page, its scripts, the program, the service worker and what it
//    keeps), as a host serving gzip sends them (level 9);
//  - time from navigation to the title drawn, median of 10 first visits;
//  - CPU of all the browser's processes over 10 s while the game waits at
//    the first roll prompt (after the start gesture, so sound is on), and
//    the same for an empty page: the floor of headless Chromium itself.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import { launchChromium } from '../tests/e2e_web/browser.mjs';
import { serve } from '../tests/e2e_web/server.mjs';

const site = process.argv[2];
if (!site) throw new Error('usage: node bench/web_figures.mjs SITE_FOLDER');
const LOADS = 10;
const IDLE_S = 10;
const CLOCK_TICKS = 100;  // USER_HZ of /proc/PID/stat on Linux

// The CPU seconds used so far by this process's descendants (the browser).
function descendantsCpuSeconds() {
    const children = new Map();
    const ticks = new Map();
    for (const entry of readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number)) {
        try {
            const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
            const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
            const parent = Number(fields[1]);
            if (!children.has(parent)) children.set(parent, []);
            children.get(parent).push(entry);
            ticks.set(entry, Number(fields[11]) + Number(fields[12]));  // utime + stime
        } catch {
            // the process ended meanwhile
        }
    }
    let total = 0;
    const stack = [...(children.get(process.pid) ?? [])];
    while (stack.length) {
        const pid = stack.pop();
        total += ticks.get(pid) ?? 0;
        stack.push(...(children.get(pid) ?? []));
    }
    return total / CLOCK_TICKS;
}

async function idleCpuPercent() {
    const before = descendantsCpuSeconds();
    await new Promise((resolve) => setTimeout(resolve, IDLE_S * 1000));
    return (100 * (descendantsCpuSeconds() - before)) / IDLE_S;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function firstVisit(browser, server) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const page = await context.newPage();
    server.served.length = 0;
    await page.goto(server.url);
    await page.waitForFunction(() => document.body.dataset.state === 'ready');
    const drawn = await page.evaluate(() => performance.getEntriesByName('quillmarsh:first-frame')[0].startTime);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForTimeout(300);
    const served = [...server.served];
    return { context, page, drawn, served };
}

const browser = await launchChromium();
const server = await serve(site);
try {
    const times = [];
    let bytes = 0;
    let files = [];
    for (let i = 0; i < LOADS; i++) {
        const visit = await firstVisit(browser, server);
        times.push(visit.drawn);
        if (i === 0) {
            files = visit.served;
            for (const file of files) bytes += gzipSync(readFileSync(join(site, file.endsWith('/') ? `${file}index.html` : file)), { level: 9 }).length;
        }
        if (i < LOADS - 1) await visit.context.close();
        else {
            const { page } = visit;
            if (!process.env.NO_SOUND) await page.click('#screen');
            await page.keyboard.press('2');
            await page.keyboard.press('Enter');
            await page.waitForFunction(() => document.body.dataset.keyWait === 'roll' && document.body.dataset.wait === 'key');
            await page.waitForTimeout(3000);  // past the quiet-sound delay, the browser settled
            const atPrompt = await idleCpuPercent();
            await page.goto('about:blank');
            await page.waitForTimeout(3000);
            const floor = await idleCpuPercent();
            console.log(`idle at the roll prompt: ${atPrompt.toFixed(2)} % of one core (all browser processes, ${IDLE_S} s); an empty page: ${floor.toFixed(2)} %`);
        }
    }
    if (process.env.VERBOSE) console.log(files.join(' '));
    console.log(`first visit: ${files.length} requests, ${bytes} bytes gzipped (${(bytes / 1024).toFixed(1)} KiB)`);
    console.log(`title drawn: median ${median(times).toFixed(1)} ms after navigation (${LOADS} loads, ${Math.min(...times).toFixed(1)}-${Math.max(...times).toFixed(1)})`);
} finally {
    await browser.close();
    server.close();
}
