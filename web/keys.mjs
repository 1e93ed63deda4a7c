// Browser key events to PC key codes: a printable key gives its Latin-1
// character; function, cursor and editing keys give 0 and their scan code.

const NAMED = {
    Enter: [13], NumpadEnter: [13], Escape: [27], Backspace: [8],
    F1: [0, 59], F2: [0, 60], F3: [0, 61], F4: [0, 62],
    F6: [0, 64], F7: [0, 65], F8: [0, 66], F9: [0, 67], F10: [0, 68],
    Home: [0, 71], ArrowUp: [0, 72], PageUp: [0, 73], ArrowLeft: [0, 75],
    ArrowRight: [0, 77], End: [0, 79], ArrowDown: [0, 80], PageDown: [0, 81],
    Insert: [0, 82], Delete: [0, 83],
};

// Scan codes of the letter keys, by their place on the keyboard.
const LETTER_ROWS = [['QWERTYUIOP', 16], ['ASDFGHJKL', 30], ['ZXCVBNM', 44]];
const LETTER_SCAN = Object.fromEntries(
    LETTER_ROWS.flatMap(([row, first]) => [...row].map((ch, i) => [`Key${ch}`, first + i])));

function altGraph(event) {
    return event.getModifierState?.('AltGraph') ?? false;
}

// Alt+Enter belongs to the page (full screen), never to the game.
export function isFullScreenToggle(event) {
    return event.altKey && !altGraph(event) && (event.code === 'Enter' || event.code === 'NumpadEnter');
}

// Keys that stay the browser's: Tab moves the focus, F5 reloads, F11 is the
// browser's full screen, F12 its developer tools.
const BROWSER_KEYS = new Set(['Tab', 'F5', 'F11', 'F12']);

// The codes the game gets for this keydown, or null for a key it never sees
// (the browser's own keys, modifiers alone, dead keys, Ctrl and Meta
// shortcuts, characters outside Latin-1). The page keeps every key that has
// codes from the browser (no scrolling, no going back, no find bar).
export function keyCodes(event) {
    if (BROWSER_KEYS.has(event.key) || BROWSER_KEYS.has(event.code)) return null;
    const chord = !altGraph(event) && (event.ctrlKey || event.altKey);
    if (event.metaKey || (chord && event.ctrlKey)) return null;
    if (chord) {
        const scan = LETTER_SCAN[event.code];
        return scan === undefined ? null : [0, scan];
    }
    const chars = [...event.key];
    if (chars.length === 1) {
        const code = chars[0].codePointAt(0);
        return code <= 255 ? [code] : null;
    }
    return NAMED[event.code] ?? NAMED[event.key] ?? null;
}

// Keys a focused page control answers itself: Space and Enter press a
// button, the volume slider moves with the arrows and paging keys. Every
// other key is the game's wherever the focus is.
const SLIDER_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);
export function ownedByControl(event, focused) {
    if (focused?.tagName === 'BUTTON') return event.key === ' ' || event.key === 'Enter';
    if (focused?.type === 'range') return SLIDER_KEYS.has(event.key);
    return false;
}
