// Debian's Chromium, headless, with nothing that talks to the network by itself.
import { accessSync, constants } from 'node:fs';
import { delimiter, join } from 'node:path';
import { chromium } from 'playwright-core';

export function findOnPath(name) {
    for (const dir of (process.env.PATH ?? '').split(delimiter)) {
        const candidate = join(dir, name);
        try {
            accessSync(candidate, constants.X_OK);
            return candidate;
        } catch {
            // not in this folder
        }
    }
    throw new Error(`${name} is not on PATH: install the Debian package ${name}`);
}

function launchOptions(env, args = []) {
    return {
        env,
        executablePath: findOnPath('chromium'),
        args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
            '--no-first-run', '--disable-quic', ...args],
        // Chromium's sandbox refuses to run as root.
        chromiumSandbox: process.getuid?.() !== 0,
    };
}

// env: the browser's environment (a sound server's, say); the caller's by
// default. args: further switches.
export function launchChromium({ env, args } = {}) {
    return chromium.launch(launchOptions(env, args));
}

// The browser with its profile in userDataDir, as a person's browser keeps
// one: what the site stores there outlives the browser. Gives the context.
export function launchPersistentChromium(userDataDir, contextOptions = {}) {
    return chromium.launchPersistentContext(userDataDir, { ...launchOptions(), ...contextOptions });
}
