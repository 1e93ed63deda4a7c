// The site served on loopback and Debian's Chromium, started before a test
// file's tests and stopped after them. The returned object holds both once
// started: `started.server` (its url, setOnline) and `started.browser`.
import { after, before } from 'node:test';

import { launchChromium } from './browser.mjs';
import { serve } from './server.mjs';

export function siteAndBrowser(webDir) {
    const started = { server: null, browser: null };
    before(async () => {
        started.server = await serve(webDir);
        started.browser = await launchChromium();
    });
    after(async () => {
        await started.browser?.close();
        started.server?.close();
    });
    return started;
}
