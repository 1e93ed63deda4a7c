// The desktop game as a device of a room, for the room suites: Xvfb on a
// display of its own with openbox managing the window, build/quillmarsh
// --join in it (silent, its seats' tokens in the test's folder), keys
// through XTest (xdotool), the screen through xwd and netpbm, the window's
// title as a window manager reads it (xprop). Stopped at the end of the file's
// tests, however they went.
import { spawn, execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after } from 'node:test';

export const QUILLMARSH = process.env.QUILL_DESKTOP ?? new URL('../../build/quillmarsh', import.meta.url).pathname;

const running = new Set();
after(() => {
    for (const child of running) child.kill('SIGKILL');
});

function started(child) {
    running.add(child);
    child.on('exit', () => running.delete(child));
    return child;
}

async function until(test, what, ms) {
    for (const end = Date.now() + ms; !(await test()); await new Promise((r) => setTimeout(r, 50))) {
        if (Date.now() > end) throw new Error(`not in ${ms} ms: ${what}`);
    }
}

// Xvfb (640 x 480 unless told) and openbox, in folder (openbox's settings,
// the game's state).
export async function startDesktop(folder, { screen = '640x480x24' } = {}) {
    const xvfb = started(spawn('Xvfb', ['-displayfd', '3', '-screen', '0', screen, '-nolisten', 'tcp', '-noreset'],
        { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] }));
    const number = await new Promise((resolve, reject) => {
        let text = '';
        xvfb.stdio[3].on('data', (chunk) => {
            text += chunk;
            if (text.includes('\n')) resolve(text.trim());
        });
        xvfb.on('exit', (code) => reject(new Error(`Xvfb exited (${code})`)));
    });
    const display = `:${number}`;
    const env = (extra = {}) => {
        const e = { ...process.env, DISPLAY: display, XDG_STATE_HOME: folder, XDG_CONFIG_HOME: folder, ...extra };
        delete e.WAYLAND_DISPLAY;
        delete e.SDL_VIDEODRIVER;
        return e;
    };
    const xdotool = (...args) => execFileSync('xdotool', args, { env: env(), encoding: 'utf8' });
    // The first XTest key makes the server's keyboard change its keymap once
    // and for all, before openbox takes its bindings (see tests/e2e_desktop/desktop.py).
    xdotool('key', 'shift');
    const ready = join(folder, 'openbox-ready');
    const wm = started(spawn('openbox', ['--config-file', '/etc/xdg/openbox/rc.xml', '--sm-disable', '--startup', `touch ${ready}`],
        { env: env(), stdio: 'ignore' }));
    await until(() => existsSync(ready), 'openbox', 10000);
    return {
        display,
        env,
        xdotool,
        stop() {
            for (const child of [wm, xvfb]) child.kill('SIGTERM');
        },
    };
}

// quillmarsh with args on the desktop: its output and errors kept, its end awaited.
export function startGame(desktop, args) {
    const child = started(spawn(QUILLMARSH, args, {
        env: desktop.env({ QUILL_AUDIO_DRIVER: 'null' }),
        stdio: ['ignore', 'pipe', 'pipe'],
    }));
    const game = { child, out: '', err: '' };
    child.stdout.on('data', (c) => { game.out += c; });
    child.stderr.on('data', (c) => { game.err += c; });
    game.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
    return game;
}

// The game's window, once it shows, with the keyboard given to it.
export async function focusGame(desktop) {
    let window = '';
    await until(() => {
        try {
            window = desktop.xdotool('search', '--onlyvisible', '--name', '^Quillmarsh Race').split('\n')[0];
        } catch {
            window = '';
        }
        return window !== '';
    }, "the game's window", 20000);
    try {
        desktop.xdotool('windowactivate', '--sync', window);
    } catch {
        desktop.xdotool('windowfocus', '--sync', window);
    }
    return window;
}

// The window's title as a window manager shows it: _NET_WM_NAME, in UTF-8.
// Whether the program's main thread is blocked in poll with no time limit
// (poll's timeout -1, or ppoll's null timeout): a key wait that costs nothing.
export function blockedWithoutTimeout(pid) {
    let fields;
    try {
        fields = readFileSync(`/proc/${pid}/syscall`, 'utf8').split(' ');
    } catch {
        return false;
    }
    if (fields[0] === '7') return BigInt(fields[3]) === 0xffffffffn || BigInt(fields[3]) === 0xffffffffffffffffn;
    return fields[0] === '271' && BigInt(fields[3]) === 0n;
}

export function windowTitle(desktop, window) {
    const line = execFileSync('xprop', ['-id', window, '-notype', '_NET_WM_NAME'], { env: desktop.env(), encoding: 'utf8' });
    const m = /^_NET_WM_NAME = "(.*)"$/.exec(line.trim());
    return m ? m[1].replace(/\\(["\\])/g, '$1') : `(no _NET_WM_NAME: ${line.trim()})`;
}

export function pressKeys(desktop, ...keys) {
    desktop.xdotool('key', '--delay', '30', ...keys);
}

// (width, height, RGB) of a binary PPM with maxval 255.
function readPpm(data) {
    const fields = [];
    let pos = 0;
    while (fields.length < 4) {
        while (/\s/.test(String.fromCharCode(data[pos]))) pos += 1;
        if (data[pos] === 0x23) {
            pos = data.indexOf(0x0a, pos);
            continue;
        }
        const start = pos;
        while (!/\s/.test(String.fromCharCode(data[pos]))) pos += 1;
        fields.push(data.subarray(start, pos).toString());
    }
    if (fields[0] !== 'P6' || fields[3] !== '255') throw new Error(`not an 8-bit PPM: ${fields}`);
    const [width, height] = [Number(fields[1]), Number(fields[2])];
    return { width, height, rgb: data.subarray(pos + 1, pos + 1 + width * height * 3) };
}

// The whole screen. xwd looks at every window, and one going meanwhile
// fails the shot: it is taken again.
export function screenshot(desktop) {
    for (let attempt = 0; ; attempt += 1) {
        try {
            const xwd = execFileSync('xwd', ['-root', '-silent', '-display', desktop.display], { maxBuffer: 1 << 26 });
            const ppm = execFileSync('xwdtopnm', [], { input: xwd, maxBuffer: 1 << 26, stdio: ['pipe', 'pipe', 'ignore'] });
            return readPpm(execFileSync('pamdepth', ['255'], { input: ppm, maxBuffer: 1 << 26 }));
        } catch (error) {
            if (attempt === 9) throw error;
        }
    }
}

// The SHA-256 of a 640 x 480 part of a shot as RGBA, as the pages' canvas digests are taken.
export function pictureDigest(shot, x = 0, y = 0) {
    const rgba = Buffer.alloc(640 * 480 * 4);
    for (let row = 0; row < 480; row += 1) {
        for (let col = 0; col < 640; col += 1) {
            const from = ((y + row) * shot.width + x + col) * 3;
            const to = (row * 640 + col) * 4;
            rgba[to] = shot.rgb[from];
            rgba[to + 1] = shot.rgb[from + 1];
            rgba[to + 2] = shot.rgb[from + 2];
            rgba[to + 3] = 255;
        }
    }
    return createHash('sha256').update(rgba).digest('hex');
}

// A shot as a PNG file, through netpbm.
export function savePng(shot, path) {
    const ppm = Buffer.concat([Buffer.from(`P6\n${shot.width} ${shot.height}\n255\n`), shot.rgb]);
    execFileSync('sh', ['-c', 'pnmtopng > "$1"', 'sh', path], { input: ppm });
}
