// node bench/fast_forward_web.mjs SITE RECORD: how long the page takes to
// fast-forward a resumed game to where it stood, in headless Chromium with
// its CPU throttled 4x (as a slow phone). RECORD is a journal's text (for
// the 300-key figure: build/tools/golden long-record). Each of 10 fresh
// visits finds the record as its unfinished game; the time is from the
// program asking which record to play to its first frame, which it shows
// only once the fast-forward stands at the record's last key wait.
import { readFileSync } from 'node:fs';

import { launchChromium } from '../tests/e2e_web/browser.mjs';
import { serve } from '../tests/e2e_web/server.mjs';

const [site, recordFile] = process.argv.slice(2);
if (!site || !recordFile) throw new Error('usage: node bench/fast_forward_web.mjs SITE RECORD');
const record = readFileSync(recordFile, 'utf8');
const VISITS = 10;
const THROTTLE = 4;

const server = await serve(site);
const browser = await launchChromium();
const times = { resumed: [], fresh: [] };

async function visit(withRecord) {
    const context = await browser.newContext();
    if (withRecord) {
        await context.addInitScript((text) => {
            if (!localStorage.getItem('quillmarsh.journal.bench')) {
                localStorage.setItem('quillmarsh.journal.bench',
                    JSON.stringify({ text, link: '', finished: false, at: Date.now() }));
            }
        }, record);
    }
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: THROTTLE });
    await page.goto(server.url);
    await page.waitForFunction(() => document.body.dataset.wait === 'key'
        && performance.getEntriesByName('quillmarsh:first-frame').length > 0, null, { timeout: 60000 });
    const [ms, kind] = await page.evaluate(() => {
        const start = performance.getEntriesByName('quillmarsh:record-start')[0];
        const frame = performance.getEntriesByName('quillmarsh:first-frame')[0];
        return [frame.startTime - start.startTime, document.body.dataset.keyWait];
    });
    if (withRecord === (kind === 'title')) throw new Error(`a visit ${withRecord ? 'with' : 'without'} the record is at ${kind}`);
    times[withRecord ? 'resumed' : 'fresh'].push(ms);
    await context.close();
}

try {
    for (let i = 0; i < VISITS; ++i) {
        await visit(true);
        await visit(false);
    }
} finally {
    await browser.close();
    server.close();
}
const median = (list) => [...list].sort((x, y) => x - y)[list.length >> 1];
const range = (list) => `${Math.min(...list).toFixed(1)}-${Math.max(...list).toFixed(1)}`;
const waitLines = record.split('\n').filter((l) => l.startsWith('wait '));
const codes = waitLines.reduce((n, l) => n + l.split(' ').length - 3, 0);
console.log(`CPU throttled ${THROTTLE}x, ${VISITS} visits each, from the program's start to its first frame:`);
console.log(`  resumed at key wait ${waitLines.length - 1} after ${codes} keys: median ${median(times.resumed).toFixed(1)} ms (${range(times.resumed)})`);
console.log(`  a new game at its title:             median ${median(times.fresh).toFixed(1)} ms (${range(times.fresh)})`);
console.log(`  the fast-forward's own time:          ${(median(times.resumed) - median(times.fresh)).toFixed(1)} ms`);
