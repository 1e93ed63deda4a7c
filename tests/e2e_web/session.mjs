// One page of the game in its own browser context, for the hostile and the
// chaos suites: its page errors, console errors and warnings, and
// Content-Security-Policy violations recorded.
import { statusLine, statusPattern, TEXTS } from './texts.mjs';

export const FIRST_PROMPT = statusLine('roll_prompt', 1);
export const ROLLED = statusPattern('roll_report');
export const INSTRUCTIONS_PROMPT = TEXTS.play_prompt;
export const FAREWELL = TEXTS.farewell;

function logViolations() {
    window.violations = [];
    document.addEventListener('securitypolicyviolation',
        (e) => window.violations.push(`${e.violatedDirective} ${e.blockedURI}`));
}

export async function openPage(browser, url, { device, beforeLoad, waitUntil = 'load' } = {}) {
    const context = await browser.newContext(device ?? { viewport: { width: 1024, height: 800 } });
    const page = await context.newPage();
    const problems = [];
    const warnings = [];
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('console', (m) => {
        if (m.type() === 'error') problems.push(`console error: ${m.text()}`);
        if (m.type() === 'warning') warnings.push(m.text());
    });
    await page.addInitScript(logViolations);
    await beforeLoad?.(page);
    await page.goto(url, { waitUntil });
    return { page, context, problems, warnings };
}

// Page errors, console errors and CSP violations so far (an empty list when
// clean); a page that is navigating is asked again once it has loaded.
export async function troubles({ page, problems }) {
    let violations;
    try {
        violations = await page.evaluate(() => window.violations ?? []);
    } catch {
        await page.waitForLoadState('load');
        violations = await page.evaluate(() => window.violations ?? []);
    }
    return [...problems, ...violations.map((v) => `CSP violation: ${v}`)];
}

export const pageState = (page) => page.evaluate(() => document.body.dataset.state);
export const statusText = (page) => page.locator('#status').textContent();

// Waits until the program stands at a key wait numbered `number` or later
// with every key the page was given taken (the page says data-wait="key"
// only then), or has ended; gives the kind and number it stands at. A key
// that should have done nothing would have taken the game further.
export async function standsAt(page, number) {
    await page.waitForFunction((n) => document.body?.dataset.state === 'ended'
        || (Number(document.body?.dataset.keyWaitNumber) >= n && document.body?.dataset.wait === 'key'), number);
    return page.evaluate(() => [document.body.dataset.state === 'ended' ? 'ended' : document.body.dataset.keyWait,
        Number(document.body.dataset.keyWaitNumber)]);
}

export const waitForState = (page, state, timeout) =>
    page.waitForFunction((s) => document.body?.dataset.state === s, state, { timeout });

export async function waitForStatus(page, expected, timeout) {
    const source = expected instanceof RegExp ? expected.source : null;
    await page.waitForFunction(([text, pattern]) => {
        const now = document.getElementById('status').textContent;
        return pattern ? new RegExp(pattern).test(now) : now === text;
    }, [source ? null : expected, source], { timeout });
    return statusText(page);
}

// Holds back the files matching a pattern until page.release() is called.
export function holdBack(files) {
    return async (page) => {
        let release;
        const held = new Promise((resolve) => { release = resolve; });
        await page.route(files, async (route) => { await held; await route.continue(); });
        page.release = release;
    };
}
