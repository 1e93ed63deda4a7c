// The page's own parts, without a browser: key codes, the pixel scale, the
// controls at each kind of key wait, the seam the program calls, the
// remembered sound settings, the text screen and the status-line mirror, the
// pausing clock and its wait, what index.html loads, the service worker's version
// of a build (the speaker has speaker.test.mjs).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { GameClock, Waiter } from '../../web/clock.mjs';
import { BUTTONS, GamepadPoller, meaning } from '../../web/gamepad.mjs';
import { KeyQueue } from '../../web/keyqueue.mjs';
import { isFullScreenToggle, keyCodes, ownedByControl } from '../../web/keys.mjs';
import { FullScreen } from '../../web/fullscreen.mjs';
import { controlsFor, kindNamed, padLabel, startHint, UNKNOWN_KIND } from '../../web/prompts.mjs';
import { createSeam } from '../../web/seam.mjs';
import { fitPicture, placeOnDevicePixels } from '../../web/scale.mjs';
import { SoundSettings } from '../../web/settings.mjs';
import { LineMirror, TextScreen } from '../../web/terminal.mjs';

const here = dirname(fileURLToPath(import.meta.url));

// The kinds' table the build writes from game/key_waits.h (tools/game_texts
// --page); CTest names it in QUILL_PAGE_KINDS.
const kindsModule = process.env.QUILL_PAGE_KINDS ?? join(here, '../../build/page/kinds.mjs');
const { KINDS, QUIT_BUTTON } = await import(pathToFileURL(kindsModule).href);
const kind = (name) => kindNamed(KINDS, name);

function keyEvent(key, code, mods = {}) {
    return {
        key, code, ctrlKey: false, altKey: false, metaKey: false, shiftKey: false, ...mods,
        getModifierState: (name) => name === 'AltGraph' && Boolean(mods.altGraph),
    };
}

const bytes = (text) => Uint8Array.from(text, (ch) => ch.charCodeAt(0));

describe('key codes', () => {
    const cases = [
        ['a', 'KeyA', {}, [97]],
        ['Q', 'KeyQ', { shiftKey: true }, [81]],
        [' ', 'Space', {}, [32]],
        ['3', 'Digit3', {}, [51]],
        ['é', 'Semicolon', {}, [233]],
        ['€', 'KeyE', {}, null],
        ['@', 'KeyQ', { ctrlKey: true, altKey: true, altGraph: true }, [64]],
        ['Enter', 'Enter', {}, [13]],
        ['Enter', 'NumpadEnter', {}, [13]],
        ['Escape', 'Escape', {}, [27]],
        ['Backspace', 'Backspace', {}, [8]],
        ['Tab', 'Tab', {}, null],                  // the browser's: focus
        ['Tab', 'Tab', { shiftKey: true }, null],
        ['F1', 'F1', {}, [0, 59]],
        ['F10', 'F10', {}, [0, 68]],
        ['F5', 'F5', {}, null],                    // the browser's: reload
        ['F11', 'F11', {}, null],                  // the browser's: full screen
        ['F12', 'F12', {}, null],                  // the browser's: developer tools
        ['F4', 'F4', {}, [0, 62]],
        ['F6', 'F6', {}, [0, 64]],
        ['Home', 'Home', {}, [0, 71]],
        ['ArrowUp', 'ArrowUp', {}, [0, 72]],
        ['PageUp', 'PageUp', {}, [0, 73]],
        ['ArrowLeft', 'ArrowLeft', {}, [0, 75]],
        ['ArrowRight', 'ArrowRight', {}, [0, 77]],
        ['End', 'End', {}, [0, 79]],
        ['ArrowDown', 'ArrowDown', {}, [0, 80]],
        ['PageDown', 'PageDown', {}, [0, 81]],
        ['Insert', 'Insert', {}, [0, 82]],
        ['Delete', 'Delete', {}, [0, 83]],
        ['ArrowUp', 'Numpad8', {}, [0, 72]],   // keypad without Num Lock
        ['8', 'Numpad8', {}, [56]],            // keypad with Num Lock
        ['q', 'KeyQ', { altKey: true }, [0, 16]],
        ['a', 'KeyA', { altKey: true }, [0, 30]],
        ['m', 'KeyM', { altKey: true }, [0, 50]],
        ['p', 'KeyP', { altKey: true }, [0, 25]],
        ['l', 'KeyL', { altKey: true }, [0, 38]],
        ['z', 'KeyZ', { altKey: true }, [0, 44]],
        ['1', 'Digit1', { altKey: true }, null],
        ['r', 'KeyR', { ctrlKey: true }, null],
        ['w', 'KeyW', { metaKey: true }, null],
        ['Shift', 'ShiftLeft', { shiftKey: true }, null],
        ['Alt', 'AltLeft', { altKey: true }, null],
        ['Dead', 'BracketLeft', {}, null],
        ['Unidentified', '', {}, null],
    ];
    for (const [key, code, mods, expected] of cases) {
        test(`${JSON.stringify(mods)} ${key} (${code})`, () => {
            assert.deepEqual(keyCodes(keyEvent(key, code, mods)), expected);
        });
    }

    test('Alt+Enter toggles full screen and is no game key', () => {
        assert.equal(isFullScreenToggle(keyEvent('Enter', 'Enter', { altKey: true })), true);
        assert.equal(isFullScreenToggle(keyEvent('Enter', 'NumpadEnter', { altKey: true })), true);
        assert.equal(isFullScreenToggle(keyEvent('Enter', 'Enter')), false);
        assert.equal(keyCodes(keyEvent('Enter', 'Enter', { altKey: true })), null);
    });
});

describe('pixel scale', () => {
    // [space in CSS pixels, device pixel ratio, mode, device pixels per source pixel, drawn at]
    const cases = [
        [[1280, 960], 1, 'whole', 2, 1],       // exactly twice
        [[1440, 1080], 1, 'whole', 2, 1],      // 2 of 2.25: fits well
        [[1112, 720], 1, 'sharp', 1.5, 2],     // 1 of 1.5 would leave a third empty
        [[1112, 720], 2, 'whole', 3, 1],       // the same space on a 2x screen
        [[390, 600], 3, 'sharp', 1170 / 640, 2],
        [[320, 240], 1, 'sharp', 0.5, 1],      // smaller than the picture: smooth only
    ];
    for (const [[width, height], ratio, mode, scale, drawn] of cases) {
        test(`${width} x ${height} at ${ratio}: ${mode} ${scale}`, () => {
            const fit = fitPicture(width, height, ratio);
            assert.deepEqual([fit.mode, fit.drawn], [mode, drawn]);
            assert.ok(Math.abs(fit.deviceHeight - 480 * scale) <= 1, `${fit.deviceHeight} device rows`);
            assert.ok(Math.abs(fit.deviceWidth / fit.deviceHeight - 4 / 3) < 0.01, 'keeps 4:3');
            assert.ok(fit.deviceWidth <= Math.floor(width * ratio) && fit.deviceHeight <= Math.floor(height * ratio), 'fits');
        });
    }

    test('placed on whole device pixels, centred, whatever the space\'s own offset', () => {
        for (const [space, ratio] of [[{ left: 0.3, top: 10.7, width: 1112.4, height: 719.6 }, 1],
            [{ left: 12.25, top: 0.5, width: 1001, height: 777 }, 2], [{ left: 0, top: 0, width: 389.67, height: 700 }, 3]]) {
            const fit = fitPicture(space.width, space.height, ratio);
            const at = placeOnDevicePixels(space, fit, ratio);
            for (const [start, offset, room, size] of [[space.left, at.left, space.width, fit.deviceWidth],
                [space.top, at.top, space.height, fit.deviceHeight]]) {
                const device = (start + offset) * ratio;
                assert.ok(Math.abs(device - Math.round(device)) < 1e-9, `${device} is between device pixels`);
                assert.ok(Math.abs(offset - (room - size / ratio) / 2) <= 0.5 / ratio + 1e-9, 'centred');
            }
        }
    });
});

describe('controls at each kind of key wait', () => {
    test('the large button is named for what the key does; Quit only where q ends the game', () => {
        const cases = [
            // kind            player count  large button     Quit
            ['none',           true,         null,            false],
            ['title',          true,         null,            false],
            ['instructions',   false,        'Play',          false],
            ['roll',           false,        'Roll',          true],
            ['move',           false,        'Move',          true],
            ['draw_card',      false,        'Draw a card',   true],
            ['card',           false,        'Continue',      true],
            ['shortcut',       false,        'Continue',      true],
            ['win',            false,        'Continue',      true],
        ];
        for (const [name, playerCount, label, quit] of cases) {
            const shown = controlsFor(kind(name), 'playing', undefined);
            assert.deepEqual([shown.playerCount, shown.anyKey ? shown.anyKeyLabel : null, shown.quit],
                [playerCount, label, quit], name);
        }
        assert.deepEqual(Object.keys(KINDS), cases.map(([name]) => name), 'the kinds of the table');
    });

    test('a kind the table does not have is answered by the large button, with no Quit', () => {
        assert.equal(kind('bonus'), UNKNOWN_KIND);
        assert.equal(kind('constructor'), UNKNOWN_KIND);
        const shown = controlsFor(kind('bonus'), 'playing', undefined);
        assert.deepEqual([shown.playerCount, shown.anyKey, shown.anyKeyLabel, shown.quit], [false, true, 'Continue', false]);
    });

    test('each control that types a key shows the controller button that types it there', () => {
        assert.deepEqual([50, 51, 52, 32].map((key) => padLabel(kind('title'), key)), ['A', 'B', 'X', null]);
        assert.deepEqual([50, 32].map((key) => padLabel(kind('roll'), key)), [null, 'A']);
        assert.equal(QUIT_BUTTON, 'Back');
    });

    test('a game that ended shows Play again after a farewell only; nothing plays after it', () => {
        for (const [state, status, playAgain] of [['ended', '0', true], ['ended', '255', false], ['failed', undefined, false]]) {
            const shown = controlsFor(kind('roll'), state, status);
            assert.deepEqual([shown.playAgain, shown.playerCount, shown.anyKey, shown.quit],
                [playAgain, false, false, false], `${state} ${status}`);
        }
        assert.equal(controlsFor(kind('title'), 'loading').playerCount, true, 'a 2, 3 or 4 may be tapped while it loads');
    });
});

describe('the seam the program calls', () => {
    // A seam on fakes, with a log of what the rest of the page heard.
    function fakeSeam() {
        const heard = [];
        const unkept = [];  // what the journal heard of the keys it does not hold
        const keys = new KeyQueue((list) => unkept.push(list));
        const clock = new GameClock(() => 0);
        const waiter = new Waiter(clock, { setTimeout: () => 1, clearTimeout: () => {} });
        const seam = createSeam({
            display: { open: () => true, close: () => heard.push('close'), present: () => heard.push('present') },
            keys, waiter, clock, speaker: {},
            output: { write: (b) => heard.push(`write ${b.length}`) },
            page: {
                keyWait: (w) => heard.push(`${w.kind} ${w.player} ${w.number}`),
                waiting: (what) => heard.push(`waiting ${what}`),
                ended: (status) => heard.push(`end ${status}`),
            },
            records: { keep: (text, link, finished, list) => unkept.push([text, list]) },
        });
        return { seam, keys, waiter, heard, unkept };
    }
    const codes = (seam) => { const all = []; for (let c = seam.takeKey(); c >= 0; c = seam.takeKey()) all.push(c); return all; };

    test('a key wait takes one typed-ahead key at once, both codes of it, and no more', async () => {
        const { seam, keys, heard } = fakeSeam();
        keys.push([0, 81]);
        keys.push([32]);
        seam.keyWaitBegins({ kind: 'roll', player: 1, number: 2, prompt: null });
        await seam.wait(Infinity);
        assert.deepEqual(codes(seam), [0, 81]);
        await seam.wait(Infinity);
        assert.deepEqual(codes(seam), [32]);
        assert.deepEqual(heard, ['roll 1 2'], 'the program never slept');
    });

    test('with no key typed the wait sleeps until one comes; a delay takes no keys', async () => {
        const { seam, keys, waiter, heard } = fakeSeam();
        const timed = seam.wait(40);
        keys.push([97]);
        waiter.wake();
        await timed;
        assert.deepEqual(codes(seam), [], 'a delay takes no key');
        assert.equal(keys.empty, false);
        const forKey = seam.wait(Infinity);
        assert.deepEqual(codes(seam), [97], 'the key waiting is taken at once');
        await forKey;
        const sleeping = seam.wait(Infinity);
        keys.push([13]);
        waiter.wake();
        await sleeping;
        assert.deepEqual(codes(seam), [13]);
        assert.deepEqual(heard, ['waiting time', 'waiting null', 'waiting key', 'waiting null']);
    });

    test('the keys the journal does not hold: those handed over since it was kept, and those typed ahead', async () => {
        const { seam, keys, unkept } = fakeSeam();
        keys.push([114]);
        keys.push([0, 72]);
        await seam.wait(Infinity);
        codes(seam);
        seam.keepJournal('held', 'L', false);  // the next wait: the key taken is in the record
        keys.restore([[32]]);  // a resumed game's key goes first
        await seam.wait(Infinity);
        assert.deepEqual(unkept, [
            [[114]], [[114], [0, 72]],  // typed
            [[114], [0, 72]],           // the first handed over
            ['held', [[0, 72]]],
            [[32], [0, 72]],
            [[32], [0, 72]],
        ]);
        assert.deepEqual(codes(seam), [32]);
        assert.deepEqual(keys.unkept(), [[32], [0, 72]]);
    });

    test('every method the backend calls is there (platform/backends/web/page.cpp)', () => {
        const page = readFileSync(join(here, '../../platform/backends/web/page.cpp'), 'utf8');
        const called = [...page.matchAll(/Module\.quill\.([A-Za-z.]+)\(/g)].map((m) => m[1]);
        assert.equal(called.length, 17, `calls found: ${called}`);
        const { seam } = fakeSeam();
        for (const name of called) {
            const [object, method] = name.includes('.') ? name.split('.') : [null, name];
            const owner = object ? seam[object] : seam;
            assert.ok(object ? owner !== undefined : typeof owner[method] === 'function', `quill.${name}`);
        }
    });
});

describe('game controllers', () => {
    test('each button means what the key wait makes it: 2, 3, 4 at the title, the large button, Quit where q ends the game; with a question open, only its answers', () => {
        const { a, b, x, y, back, start, left, right } = BUTTONS;
        const cases = [
            // kind          asking  A        B        X     Y     Back     Start Left        Right
            ['title',        false,  [50],    [51],    [52], null, null,    null, null,       null],
            ['instructions', false,  [32],    null,    null, null, null,    null, null,       null],
            ['roll',         false,  [32],    null,    null, null, 'quit',  null, null,       null],
            ['move',         false,  [32],    null,    null, null, 'quit',  null, null,       null],
            ['draw_card',    false,  [32],    null,    null, null, 'quit',  null, null,       null],
            ['card',         false,  [32],    null,    null, null, 'quit',  null, null,       null],
            ['shortcut',     false,  [32],    null,    null, null, 'quit',  null, null,       null],
            ['win',          false,  [32],    null,    null, null, 'quit',  null, null,       null],
        ];
        // A question open (New game's may be asked at any key wait): no key, no Quit.
        for (const kind of ['none', 'title', 'instructions', 'roll', 'win']) {
            cases.push([kind, true, 'press', 'close', null, null, 'close', null, 'previous', 'next']);
        }
        for (const [name, asking, ...want] of cases) {
            const got = [a, b, x, y, back, start, left, right].map((button) => {
                const action = meaning(button, kind(name), QUIT_BUTTON, asking);
                return action?.key ?? action?.answer ?? action;
            });
            assert.deepEqual(got, want, `${name}${asking ? ', asking' : ''}`);
        }
    });

    // A page with fake pads, frames and visibility.
    function fakePage() {
        const listeners = {};
        const on = (target) => (type, fn) => { (listeners[`${target} ${type}`] ??= []).push(fn); };
        const page = {
            pads: [],
            frames: new Map(),
            nextFrame: 1,
            doc: { hidden: false, addEventListener: on('doc') },
            win: {
                addEventListener: on('win'),
                requestAnimationFrame: (fn) => { page.frames.set(page.nextFrame, fn); return page.nextFrame++; },
                cancelAnimationFrame: (id) => page.frames.delete(id),
            },
            nav: { getGamepads: () => page.pads },
            fire: (name) => (listeners[name] ?? []).forEach((fn) => fn()),
            runFrame: () => { const [id, fn] = [...page.frames][0]; page.frames.delete(id); fn(); },
            pad: (pressed = []) => ({ index: 0, connected: true, buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: pressed.includes(i) })) }),
        };
        return page;
    }

    test('polled only while a pad is connected and the page is visible; each press once', () => {
        const page = fakePage();
        const pressed = [];
        const counts = [];
        new GamepadPoller({ onPress: (b) => pressed.push(b), onPads: (n) => counts.push(n), ...page }).start();
        assert.equal(page.frames.size, 0, 'no pad: no frame asked for');
        page.pads = [page.pad([BUTTONS.a])];  // the press that shows the pad is no press
        page.fire('win gamepadconnected');
        assert.equal(page.frames.size, 1);
        page.runFrame();
        page.pads = [page.pad([])];
        page.runFrame();
        page.pads = [page.pad([BUTTONS.b])];
        page.runFrame();
        page.runFrame();  // held: no second press
        assert.deepEqual(pressed, [BUTTONS.b]);
        page.doc.hidden = true;
        page.fire('doc visibilitychange');
        assert.equal(page.frames.size, 0, 'hidden: no frame');
        page.doc.hidden = false;
        page.fire('doc visibilitychange');
        page.runFrame();  // B still held after the page came back: no press
        page.pads = [];
        page.fire('win gamepaddisconnected');
        assert.equal(page.frames.size, 0, 'the pad gone: no frame');
        assert.deepEqual(pressed, [BUTTONS.b]);
        assert.deepEqual(counts, [1, 0]);
    });
});

describe('keys a focused control keeps', () => {
    test('Space and Enter press a button, the slider takes its arrows; every other key is the game\'s', () => {
        const button = { tagName: 'BUTTON' };
        const slider = { tagName: 'INPUT', type: 'range' };
        const cases = [
            [button, ' ', true], [button, 'Enter', true], [button, 'a', false], [button, 'ArrowUp', false],
            [slider, 'ArrowLeft', true], [slider, 'PageDown', true], [slider, ' ', false],
            [null, ' ', false], [{ tagName: 'CANVAS' }, 'Enter', false],
        ];
        for (const [focused, key, owned] of cases) {
            assert.equal(ownedByControl({ key }, focused), owned, `${focused?.tagName} ${key}`);
        }
    });
});

describe('what index.html loads', () => {
    test('one module, main.mjs (the build bundles all it imports), and the program at once', () => {
        const html = readFileSync(join(here, '../../web/index.html'), 'utf8');
        const modules = [...html.matchAll(/<script type="module" src="([^"]+)">/g)].map((m) => m[1]);
        assert.deepEqual(modules, ['main.mjs']);
        assert.doesNotMatch(html, /modulepreload/, 'a module preloaded: the site has only main.mjs');
        assert.match(html, /<link rel="preload" href="quillmarsh.wasm" as="fetch" type="application\/wasm" crossorigin>/);
    });
});

describe('sound settings', () => {
    const memory = () => {
        const kept = new Map();
        return { getItem: (k) => kept.get(k) ?? null, setItem: (k, v) => kept.set(k, String(v)) };
    };

    test('mute and volume come back in the next visit', () => {
        const storage = memory();
        const first = new SoundSettings(storage);
        assert.deepEqual([first.muted, first.volume], [false, 1]);
        first.setMuted(true);
        first.setVolume(0.35);
        const next = new SoundSettings(storage);
        assert.deepEqual([next.muted, next.volume], [true, 0.35]);
    });

    test('storage refused or holding nonsense: the defaults, and no error', () => {
        const refusing = { getItem: () => { throw new Error('denied'); }, setItem: () => { throw new Error('denied'); } };
        const settings = new SoundSettings(refusing);
        settings.setMuted(true);
        assert.deepEqual([settings.muted, settings.volume], [true, 1]);
        const odd = memory();
        odd.setItem('quillmarsh.volume', 'loud');
        assert.equal(new SoundSettings(odd).volume, 1);
        odd.setItem('quillmarsh.volume', '7');
        assert.equal(new SoundSettings(odd).volume, 1);
    });
});

describe('text screen', () => {
    test('closing graphics: the erased line leaves the farewell alone at the top left', () => {
        const screen = new TextScreen();
        screen.write(bytes('Player 1 press any key to roll die.               \r'));
        screen.write(bytes('\r\x1b[2KThank you for playing!'));
        assert.equal(screen.text(), 'Thank you for playing!');
    });

    test('the BGI error keeps its line breaks', () => {
        const screen = new TextScreen();
        screen.write(bytes("\nBGI Error: Graphics not initialized (use 'initgraph')\n\n"));
        assert.equal(screen.text(), "\nBGI Error: Graphics not initialized (use 'initgraph')");
    });

    test('a carriage return overwrites only as many cells as it writes', () => {
        const screen = new TextScreen();
        screen.write(bytes('abcdef\rXY'));
        assert.equal(screen.text(), 'XYcdef');
    });

    test('erase in line: to the end, to the start, the whole line', () => {
        const cases = [['\x1b[K', 'ab'], ['\x1b[0K', 'ab'], ['\x1b[1K', '   def'], ['\x1b[2K', '']];
        for (const [sequence, expected] of cases) {
            const screen = new TextScreen();
            screen.write(bytes(`abcdef\r\x1b[2C`));  // an unknown sequence changes nothing
            screen.write(bytes(`abcdef\rab`));
            screen.write(bytes(sequence));
            assert.equal(screen.text(), expected, JSON.stringify(sequence));
        }
    });

    test('a full row wraps and the bottom row scrolls', () => {
        const screen = new TextScreen(4, 2);
        screen.write(bytes('abcdefgh'));
        assert.equal(screen.text(), 'abcd\nefgh');
        screen.write(bytes('\nij'));
        assert.equal(screen.text(), 'efgh\nij');
    });
});

describe('status-line mirror', () => {
    function mirrored(...pieces) {
        const lines = [];
        const mirror = new LineMirror((line) => lines.push(line));
        for (const piece of pieces) mirror.write(bytes(piece));
        return { lines, mirror };
    }

    test('a message written in pieces is one line, its padding left out', () => {
        const { lines } = mirrored('Player ', '2', ' press any key to roll die.', '               \r');
        assert.deepEqual(lines, ['Player 2 press any key to roll die.']);
    });

    test('messages in turn; empty lines and escape sequences are skipped', () => {
        const { lines, mirror } = mirrored('You rolled a 4. Press any key to move.            \r',
            '\r\x1b[2K', 'Thank you for playing!');
        assert.deepEqual(lines, ['You rolled a 4. Press any key to move.']);
        mirror.flush();
        assert.deepEqual(lines, ['You rolled a 4. Press any key to move.', 'Thank you for playing!']);
    });
});

describe('game clock and wait', () => {
    function fakeTimers() {
        const timers = { armed: new Map(), next: 1 };
        timers.setTimeout = (fn, ms) => { timers.armed.set(timers.next, { fn, ms }); return timers.next++; };
        timers.clearTimeout = (id) => timers.armed.delete(id);
        return timers;
    }

    test('the clock stands still while paused and goes on where it stopped', () => {
        let t = 1000;
        const clock = new GameClock(() => t);
        t = 1250;
        assert.equal(clock.now(), 1250);
        clock.pause();
        t = 9000;
        assert.equal(clock.now(), 1250);
        clock.resume();
        t = 9100;
        assert.equal(clock.now(), 1350);
    });

    test('a deadline arms one timer for the time left; a key wait arms none', async () => {
        let t = 500;
        const clock = new GameClock(() => t);
        const timers = fakeTimers();
        const waiter = new Waiter(clock, timers);
        const timed = waiter.wait(580);
        assert.deepEqual([...timers.armed.values()].map((x) => x.ms), [80]);
        [...timers.armed.values()][0].fn();
        await timed;
        assert.equal(timers.armed.size, 0);
        const forever = waiter.wait(Infinity);
        assert.equal(timers.armed.size, 0);
        waiter.wake();
        await forever;
    });

    test('a paused clock arms no timer; waking ends the wait and its timer', async () => {
        let t = 0;
        const clock = new GameClock(() => t);
        const timers = fakeTimers();
        const waiter = new Waiter(clock, timers);
        clock.pause();
        const paused = waiter.wait(40);
        assert.equal(timers.armed.size, 0);
        waiter.wake();
        await paused;
        clock.resume();
        const timed = waiter.wait(40);
        assert.equal(timers.armed.size, 1);
        waiter.wake();
        await timed;
        assert.equal(timers.armed.size, 0);
    });
});

describe('the service worker of a build', () => {
    // Writes sw.js for a site as the web build does, and gives its version.
    function workerVersion(site) {
        const script = join(here, '../../platform/backends/web/service_worker.cmake');
        execFileSync('cmake', [`-DSITE=${site}`, `-DTEMPLATE=${join(here, '../../web/sw.js.in')}`, '-P', script]);
        return /const VERSION = '([^']*)'/.exec(readFileSync(join(site, 'sw.js'), 'utf8'))[1];
    }

    test('a new page alone is a new version; each file is kept with its integrity, the page once, as ./, not what installing takes', () => {
        const site = mkdtempSync(join(tmpdir(), 'quill-sw-'));
        try {
            writeFileSync(join(site, 'index.html'), '<p>one</p>');
            writeFileSync(join(site, 'main.mjs'), '// one');
            writeFileSync(join(site, 'manifest.webmanifest'), '{}');
            mkdirSync(join(site, 'icons'));
            writeFileSync(join(site, 'icons', 'quillmarsh-192.png'), 'PNG');
            const first = workerVersion(site);
            assert.equal(workerVersion(site), first, 'the same files give the same version');
            writeFileSync(join(site, 'index.html'), '<p>two</p>');
            assert.notEqual(workerVersion(site), first);
            const list = /const FILES = \{([^}]*)\}/.exec(readFileSync(join(site, 'sw.js'), 'utf8'))[1];
            const files = Object.fromEntries([...list.matchAll(/'([^']*)': '([^']*)'/g)].map((m) => m.slice(1)));
            const integrity = (text) => `sha256-${createHash('sha256').update(text).digest('base64')}`;
            assert.deepEqual(files, { './': integrity('<p>two</p>'), './main.mjs': integrity('// one') });
        } finally {
            rmSync(site, { recursive: true, force: true });
        }
    });
});

describe('full screen', () => {
    // A document whose full screen comes when the test lets it.
    function fakeDocument({ enabled = true } = {}) {
        const classes = new Set();
        const doc = {
            fullscreenEnabled: enabled,
            fullscreenElement: null,
            pending: [],
            asked: 0,
            body: { classList: {
                contains: (c) => classes.has(c),
                toggle: (c, on) => (on ? classes.add(c) : classes.delete(c)),
            } },
            exitFullscreen() {
                return new Promise((resolve) => doc.pending.push(() => { doc.fullscreenElement = null; resolve(); }));
            },
        };
        const stage = {
            requestFullscreen() {
                doc.asked++;
                return new Promise((resolve) => doc.pending.push(() => { doc.fullscreenElement = stage; resolve(); }));
            },
        };
        const settle = async () => {
            while (doc.pending.length) {
                doc.pending.shift()();
                await new Promise((resolve) => setTimeout(resolve, 0));
            }
        };
        return { doc, stage, settle };
    }

    test('presses while the browser changes count: two end where they began, three in full screen', async () => {
        for (const [presses, full] of [[1, true], [2, false], [3, true], [4, false]]) {
            const { doc, stage, settle } = fakeDocument();
            const screen = new FullScreen(stage, doc, { isActive: true });
            for (let i = 0; i < presses; i++) screen.toggle();
            await settle();
            assert.equal(doc.fullscreenElement === stage, full, `${presses} presses`);
            assert.equal(screen.filled, false, `${presses} presses: one mode at a time`);
            assert.ok(doc.asked <= 2, `${presses} presses asked the browser ${doc.asked} times`);
        }
    });

    test('without a user gesture, or an element that cannot, the stage fills the window instead', async () => {
        for (const [enabled, isActive] of [[true, false], [false, true]]) {
            const { doc, stage, settle } = fakeDocument({ enabled });
            const screen = new FullScreen(stage, doc, { isActive });
            screen.toggle();
            await settle();
            assert.deepEqual([doc.asked, screen.filled, screen.full], [0, true, true]);
            screen.toggle();
            assert.deepEqual([screen.filled, screen.full], [false, false]);
        }
    });
});

describe('start hint', () => {
    test('a coarse pointer taps, a fine one clicks', () => {
        assert.equal(startHint(true), 'Tap or press a key to start');
        assert.equal(startHint(false), 'Click or press a key to start');
    });
});
