// The question Quit asks before it ends the game, in a modal dialog. It
// answers the keyboard wherever the focus is inside it, the dialog itself
// included (a click on its backdrop puts the focus there): Space and Enter
// press the answer that has the focus, or Keep playing where none has;
// Y ends the game, N keeps playing, and Escape closes the question as the
// browser does.
const END_KEYS = new Set(['y', 'Y']);
const KEEP_KEYS = new Set(['n', 'N']);

// Opens a page's question so that, however it closes (an answer, Escape, a
// controller's B), the game has the keyboard at once. Closing a modal dialog
// gives the focus back, there and then, to whatever had it when the dialog
// opened, and its close event comes only a task later: had the button that
// opened the question kept the focus until then, a key typed in between (on
// a busy machine) would press that button, or be lost, instead of reaching
// the game. giveBackKeyboard focuses the game first, so the dialog returns
// the focus straight to it.
export function showQuestion(dialog, giveBackKeyboard) {
    giveBackKeyboard();
    dialog.showModal();
}

// A controller's answer (meaning in gamepad.mjs) to the question open in
// dialog: 'press' clicks the answer that has the focus, or the safe one (the
// dialog's autofocus) where none has; 'previous' and 'next' move the focus
// between the answers; 'close' closes the question as Escape does.
export function answerByPad(dialog, answer) {
    const answers = [...dialog.querySelectorAll('button')];
    const at = answers.indexOf(document.activeElement);
    if (answer === 'press') (answers[at] ?? dialog.querySelector('[autofocus]')).click();
    else if (answer === 'close') dialog.close();
    else if (answer === 'next') answers[(at + 1) % answers.length].focus();
    else if (answer === 'previous') answers[(Math.max(at, 0) + answers.length - 1) % answers.length].focus();
}

export class QuitQuestion {
    constructor(dialog, { end, keep, onEnd, giveBackKeyboard }) {
        this.dialog = dialog;
        this.end = end;
        this.keep = keep;
        this.onEnd = onEnd;
        this.giveBackKeyboard = giveBackKeyboard;
        end.addEventListener('click', () => this.answer(true));
        keep.addEventListener('click', () => this.answer(false));
        dialog.addEventListener('keydown', (event) => this.onKeyDown(event));
        // A click outside the answers (the backdrop is the dialog's own)
        // leaves the keyboard with the safe answer.
        dialog.addEventListener('click', (event) => {
            if (event.target === dialog || !event.target.closest?.('button')) this.keep.focus();
        });
    }

    get open() {
        return this.dialog.open;
    }

    ask() {
        showQuestion(this.dialog, this.giveBackKeyboard);
        this.keep.focus();
    }

    answer(endsGame) {
        this.dialog.close();
        if (endsGame) this.onEnd();
    }

    onKeyDown(event) {
        const onAnswer = event.target === this.end || event.target === this.keep;
        if ((event.key === ' ' || event.key === 'Enter') && onAnswer) return;  // the button's own
        let endsGame;
        if (event.key === ' ' || event.key === 'Enter' || KEEP_KEYS.has(event.key)) endsGame = false;  // no answer has the focus
        else if (END_KEYS.has(event.key)) endsGame = true;
        else return;
        event.preventDefault();
        event.stopPropagation();  // an answer, and no key for the game
        this.answer(endsGame);
    }
}
