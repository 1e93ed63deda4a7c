// Which screen the game's key wait is on, learnt from the keys the page hands
// it one at a time: the title asks for 2, 3 or 4 until one comes; the
// instructions take any one key; every later key wait belongs to the board
// (a turn, a short-cut, a card or the win), where q and Q end the game.

export const TITLE_QUESTION = 'Number of Players? (2-4)';
export const INSTRUCTIONS_PROMPT = 'Press any key to play!';

const PLAYER_COUNT_KEYS = [50, 51, 52];  // '2', '3', '4'

export class Prompts {
    constructor() {
        this.screen = 'title';
    }

    // codes: one key's codes, just handed to the game at a key wait.
    answered(codes) {
        if (this.screen === 'title') {
            // The title reads code by code: the second code of a two-code
            // key (Alt+M is 0, 50) answers it as well.
            if (codes.some((code) => PLAYER_COUNT_KEYS.includes(code))) this.screen = 'instructions';
        } else if (this.screen === 'instructions') {
            this.screen = 'board';
        }
    }

    // What a screen reader hears at a key wait of the opening screens; the
    // board's prompts come from the status line.
    spoken() {
        return { title: TITLE_QUESTION, instructions: INSTRUCTIONS_PROMPT }[this.screen] ?? null;
    }
}

// The label of the one large button at the board's key waits, from the
// status line's message.
export function anyKeyLabel(screen, message) {
    if (screen === 'instructions') return 'Play';
    if (/roll die/i.test(message)) return 'Roll';
    if (/to move/i.test(message)) return 'Move';
    if (/draw a card/i.test(message)) return 'Draw a card';
    return 'Continue';
}
