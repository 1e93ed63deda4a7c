// Game controllers through the Gamepad API. The page polls the pads once a
// frame only while one is connected and the page is visible, so an idle
// page with none costs nothing. A button press means what it means at the
// key wait the program is in (meaning below); standard mapping only.

// Buttons of the standard mapping.
export const BUTTONS = { a: 0, b: 1, x: 2, y: 3, back: 8, start: 9, left: 14, right: 15 };

// What a button does at a key wait of this kind (its row of the kinds'
// table, prompts.mjs): { key: codes } for the game, 'quit' for the page's
// Quit (its question first), { answer } for the page's question when one is
// open (asking), or null.
//   - while a question is open, the buttons answer it and nothing reaches
//     the game, as the keyboard does with its focus in the question: A
//     presses the answer that has the focus, the D-pad moves between the
//     answers, B and Back close it as Escape does (keep playing);
//   - otherwise a button types the key the kind's row gives it (kind.pad:
//     at the title A, B and X choose 2, 3 and 4 players; elsewhere A, the
//     south button, is the large button: a space);
//   - quitButton (Back) is Quit, only where q ends the game (kind.quit).
const ANSWERS = { [BUTTONS.a]: 'press', [BUTTONS.b]: 'close', [BUTTONS.back]: 'close',
    [BUTTONS.left]: 'previous', [BUTTONS.right]: 'next' };

// The standard mapping's index of a button the kinds' table labels ('A', 'Back').
const indexOf = (label) => BUTTONS[label.toLowerCase()];

export function meaning(button, kind, quitButton, asking = false) {
    if (asking) return ANSWERS[button] ? { answer: ANSWERS[button] } : null;
    for (const [label, key] of Object.entries(kind.pad)) {
        if (indexOf(label) === button) return { key: [key] };
    }
    if (kind.quit && indexOf(quitButton) === button) return 'quit';
    return null;
}

export class GamepadPoller {
    // onPress(button) hears each button as it goes down; onPads(count) the
    // number of pads connected whenever it changes.
    constructor({ onPress, onPads, win = globalThis.window, nav = globalThis.navigator, doc = globalThis.document }) {
        this.onPress = onPress;
        this.onPads = onPads;
        this.win = win;
        this.nav = nav;
        this.doc = doc;
        this.held = new Map();  // pad index -> the buttons down at the last poll
        this.frame = null;
        this.pads = 0;
    }

    start() {
        this.win.addEventListener('gamepadconnected', () => this.update());
        this.win.addEventListener('gamepaddisconnected', () => this.update());
        this.doc.addEventListener('visibilitychange', () => this.update());
        this.update();
    }

    connected() {
        return [...(this.nav.getGamepads?.() ?? [])].filter((pad) => pad?.connected);
    }

    // Polls while a pad is there and the page is seen; otherwise nothing runs.
    update() {
        const count = this.connected().length;
        if (count !== this.pads) {
            this.pads = count;
            this.onPads?.(count);
        }
        const wanted = count > 0 && !this.doc.hidden;
        if (wanted && this.frame === null) this.frame = this.win.requestAnimationFrame(() => this.poll());
        if (!wanted && this.frame !== null) {
            this.win.cancelAnimationFrame(this.frame);
            this.frame = null;
        }
        if (!wanted) this.held.clear();  // a button held while hidden is no new press
    }

    poll() {
        this.frame = null;
        for (const pad of this.connected()) {
            const before = this.held.get(pad.index);
            const now = new Set();
            pad.buttons.forEach((button, i) => { if (button.pressed) now.add(i); });
            this.held.set(pad.index, now);
            // A button already down when the pad is first seen (the press
            // that made the browser show it) is no press.
            if (before) for (const i of now) if (!before.has(i)) this.onPress(i);
        }
        this.update();
    }
}
