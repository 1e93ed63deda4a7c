// The page's own parts, without a browser: key codes, the text screen and
// the status-line mirror, the pausing clock and its wait (the speaker has
// speaker.test.mjs).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { GameClock, Waiter } from '../../web/clock.mjs';
import { isFullScreenToggle, keepFromBrowser, keyCodes } from '../../web/keys.mjs';
import { LineMirror, TextScreen } from '../../web/terminal.mjs';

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
        ['Tab', 'Tab', {}, [9]],
        ['F1', 'F1', {}, [0, 59]],
        ['F10', 'F10', {}, [0, 68]],
        ['F11', 'F11', {}, [0, 133]],
        ['F12', 'F12', {}, [0, 134]],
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

    test('game keys are kept from the browser, Tab and foreign keys are not', () => {
        for (const [key, code] of [[' ', 'Space'], ['PageDown', 'PageDown'], ['F5', 'F5'],
            ['Backspace', 'Backspace'], ['ArrowDown', 'ArrowDown'], ['/', 'Slash']]) {
            const event = keyEvent(key, code);
            assert.equal(keepFromBrowser(event, keyCodes(event)), true, key);
        }
        const tab = keyEvent('Tab', 'Tab');
        assert.equal(keepFromBrowser(tab, keyCodes(tab)), false);
        const reload = keyEvent('r', 'KeyR', { ctrlKey: true });
        assert.equal(keepFromBrowser(reload, keyCodes(reload)), false);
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
