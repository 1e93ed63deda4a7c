// What the records suites do with a page of the game: open it (noting its
// errors), wait for a key wait, press keys, play to the first move, take
// the canvas's digest, say where the game is.
import { createHash } from 'node:crypto';

// A new page of this context at url, its page errors and console errors
// collected in page.problems.
export async function open(context, url) {
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('console', (m) => { if (m.type() === 'error') problems.push(`console error: ${m.text()} ${JSON.stringify(m.location())}`); });
    page.problems = problems;
    await page.goto(url);
    return page;
}

// Waits until the program blocks at a key wait of this kind (and number).
export async function atKeyWait(page, kind, number) {
    await page.waitForFunction(([k, n]) => document.body?.dataset.keyWait === k
        && (n === undefined || document.body?.dataset.keyWaitNumber === String(n))
        && document.body?.dataset.wait === 'key', [kind, number], { timeout: 60000 });
}

// The kind and number of the key wait the game is at.
export function keyWaitOf(page) {
    return page.evaluate(() => [document.body.dataset.keyWait, Number(document.body.dataset.keyWaitNumber)]);
}

// The SHA-256 of the canvas's 640 x 480 source pixels, worked out here: a
// page on plain http has no crypto.subtle.
export async function canvas(page) {
    const base64 = await page.evaluate(() => {
        const source = document.createElement('canvas');
        [source.width, source.height] = [640, 480];
        const context = source.getContext('2d');
        context.imageSmoothingEnabled = false;
        context.drawImage(document.getElementById('screen'), 0, 0, 640, 480);
        const data = context.getImageData(0, 0, 640, 480).data;
        let binary = '';
        for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode(...data.subarray(i, i + 0x8000));
        return btoa(binary);
    });
    return createHash('sha256').update(Buffer.from(base64, 'base64')).digest('hex');
}

// Presses each key and waits for the key wait it leads to.
export async function press(page, ...keys) {
    for (const key of keys) {
        const before = await page.evaluate(() => document.body.dataset.keyWaitNumber);
        await page.keyboard.press(key);
        await page.waitForFunction((n) => document.body?.dataset.keyWaitNumber !== n
            && document.body?.dataset.wait === 'key', before, { timeout: 60000 });
    }
}

// A game of two players at its first move, three key waits in.
export async function toFirstMove(page) {
    await atKeyWait(page, 'title');
    await press(page, '2', ' ', 'r');
    await atKeyWait(page, 'move', 3);
}

// Waits until the service worker controls the page (it keeps the game's
// files once it does); a worker that took over after the load shows from
// the next one.
export async function underServiceWorker(page) {
    await page.waitForFunction(() => navigator.serviceWorker?.controller !== null, null, { timeout: 30000 })
        .catch(() => page.reload().then(() => page.waitForFunction(() => navigator.serviceWorker.controller !== null)));
}

export const shown = (page, id) => page.locator(`#${id}`).isVisible();

// The link of the game this page keeps in its journal.
export function journalLink(page) {
    return page.evaluate(() => JSON.parse(Object.entries(localStorage)
        .find(([key]) => key.startsWith('quillmarsh.journal.'))[1]).link);
}
