// What each kind of key wait asks of the player, as the page's controls show
// it. The program tells the page the kind at every key wait (seam.mjs); the
// page never reads the status line's text to learn it. What each kind is
// comes from the table the build writes from game/key_waits.h (kinds.mjs),
// one row a kind: { name, quit (q ends the game there), answer ('players'
// for the 2, 3 and 4 buttons, 'any_key' for the large button), label (the
// large button's), pad (the key each controller button types) }. main.mjs
// hands these functions the row of the kind at hand.

// A kind the page's table does not have (a server newer than a page kept by
// its service worker): answered by any key, with no Quit.
export const UNKNOWN_KIND = Object.freeze({
    name: 'unknown', quit: false, answer: 'any_key', label: 'Continue', pad: Object.freeze({ A: 32 }),
});

// The row of the kind with this name.
export function kindNamed(kinds, name) {
    return Object.hasOwn(kinds, name) ? kinds[name] : UNKNOWN_KIND;
}

// The controls at a key wait of this kind (its row), in this page state
// (loading, ready, playing, ended, failed) and exit status: which show, the
// large button's label, whether Quit can be used.
export function controlsFor(kind, state, exitStatus) {
    const running = state === 'loading' || state === 'ready' || state === 'playing';
    const playerCount = kind.answer === 'players';
    return {
        playerCount: running && playerCount,
        anyKey: running && !playerCount,
        anyKeyLabel: kind.label ?? 'Continue',
        playAgain: state === 'ended' && exitStatus === '0',
        quit: running && kind.quit,
    };
}

// The controller button that types this key at a key wait of this kind, as
// the control that types it shows it; null where none does.
export function padLabel(kind, key) {
    return Object.keys(kind.pad).find((button) => kind.pad[button] === key) ?? null;
}

// The start hint, in the words of the primary pointer: a finger taps.
export function startHint(coarsePointer) {
    return coarsePointer ? 'Tap or press a key to start' : 'Click or press a key to start';
}
