// What each kind of key wait asks of the player, as the page's controls show
// it. The program tells the page the kind at every key wait (seam.mjs); the
// page never reads the status line's text to learn it.

// The large button's label at each kind; the title has the 2, 3 and 4
// buttons instead.
const ANY_KEY_LABELS = {
    instructions: 'Play',
    roll: 'Roll',
    move: 'Move',
    draw_card: 'Draw a card',
    card: 'Continue',
    shortcut: 'Continue',
    win: 'Continue',
};

// The key waits of the board, where q ends the game: the turn's, and the
// win's, where any key ends it. At the title and the instructions q is an
// ordinary key.
const QUIT_KINDS = new Set(['roll', 'move', 'draw_card', 'card', 'shortcut', 'win']);

export function anyKeyLabel(kind) {
    return ANY_KEY_LABELS[kind] ?? 'Continue';
}

export function quitEndsGame(kind) {
    return QUIT_KINDS.has(kind);
}

// The controls at a key wait of this kind, in this page state (loading,
// ready, playing, ended, failed) and exit status: which show, the large
// button's label, whether Quit can be used.
export function controlsFor(kind, state, exitStatus) {
    const running = state === 'loading' || state === 'ready' || state === 'playing';
    const title = kind === 'title' || kind === 'none';
    return {
        playerCount: running && title,
        anyKey: running && !title,
        anyKeyLabel: anyKeyLabel(kind),
        playAgain: state === 'ended' && exitStatus === '0',
        quit: running && quitEndsGame(kind),
    };
}

// The start hint, in the words of the primary pointer: a finger taps.
export function startHint(coarsePointer) {
    return coarsePointer ? 'Tap or press a key to start' : 'Click or press a key to start';
}
