// The page's questions (Quit's before it ends the game, New game's before it
// starts afresh), each in a modal dialog with two answers: one that ends
// the game and the safe one, Keep playing. A question answers the keyboard
// wherever the focus is inside it, the dialog itself included (a click on
// its backdrop puts the focus there): Space and Enter press the answer that
// has the focus, or Keep playing where none has; an answer's letter (its
// aria-keyshortcuts, as Quit's Y and N) presses it; Escape closes the
// question as the browser does.

// Opens a page's question so that, however it closes (an answer, Escape, a
// controller's B), the game has the keyboard at once. Closing a modal dialog
// gives the focus back, there and then, to whatever had it when the dialog
// opened, and its close event comes only a task later: had the button that
// opened the question kept the focus until then, a key typed in between (on
// a busy machine) would press that button, or be lost, instead of reaching
// the game. giveBackKeyboard focuses the game first, so the dialog returns
// the focus straight to it.
function showQuestion(dialog, giveBackKeyboard) {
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

// The letters an answer's aria-keyshortcuts names, in either case.
function letters(button) {
    const named = (button.getAttribute('aria-keyshortcuts') ?? '').split(' ').filter((k) => k.length === 1);
    return new Set(named.flatMap((k) => [k.toLowerCase(), k.toUpperCase()]));
}

export class Question {
    constructor(dialog, { end, keep, onEnd, giveBackKeyboard }) {
        this.dialog = dialog;
        this.end = end;
        this.keep = keep;
        this.onEnd = onEnd;
        this.giveBackKeyboard = giveBackKeyboard;
        this.endKeys = letters(end);
        this.keepKeys = letters(keep);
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
        if (event.key === ' ' || event.key === 'Enter' || this.keepKeys.has(event.key)) endsGame = false;  // no answer has the focus
        else if (this.endKeys.has(event.key)) endsGame = true;
        else return;
        event.preventDefault();
        event.stopPropagation();  // an answer, and no key for the game
        this.answer(endsGame);
    }
}
