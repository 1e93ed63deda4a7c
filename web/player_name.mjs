// The player's name in online rooms: asked once, kept in the site's storage
// (localStorage) for every later room, and changeable. A name is at most 20
// characters with no control character and no blank at either end, the
// server's rule too (docs/rooms-protocol.md); "" is no name, shown as
// "Player N". A name is only ever shown as text.
import { readItem, storageOf, writeItem } from './storage.mjs';

const NAME = 'quillmarsh.name';  // localStorage: the name, "" once asked and left blank
export const NAME_LENGTH = 20;

// Cc: C0, DEL and C1.
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/u;

// What the player typed, as a name to send: { name } or { problem }. Blanks
// at either end go; what is left is counted in characters, not UTF-16 units.
export function checkName(typed) {
    const name = String(typed ?? '').trim();
    if (CONTROL.test(name)) return { problem: 'A name cannot hold control characters.' };
    if ([...name].length > NAME_LENGTH) return { problem: `A name is at most ${NAME_LENGTH} characters.` };
    return { name };
}

// The name a seat shows: its own, or "Player N".
export function shownName(name, seat) {
    return name || (seat ? `Player ${seat}` : 'A watcher');
}

// The name this device gives, kept between visits. A browser that keeps no
// storage asks again each visit.
export class PlayerName {
    constructor(storage = storageOf('localStorage')) {
        this.storage = storage;
        const stored = readItem(storage, NAME);
        this.kept = stored !== null && checkName(stored).name === stored ? stored : null;
    }

    // True once the player has answered the question (a name or none).
    get asked() {
        return this.kept !== null;
    }

    get name() {
        return this.kept ?? '';
    }

    set(name) {
        this.kept = name;
        writeItem(this.storage, NAME, name);  // unkept: the name lasts as long as the page
    }
}

// The question that asks for it: a dialog with a field, OK and Keep ("" to
// leave it blank). Keys typed in the field are the field's; Escape keeps
// the name as it was.
export class NameQuestion {
    constructor(dialog, { field, ok, keep, problem, giveBackKeyboard }) {
        Object.assign(this, { dialog, field, ok, keep, problem, giveBackKeyboard });
        this.then = null;
        ok.addEventListener('click', () => this.answer());
        keep.addEventListener('click', () => this.close(null));
        field.addEventListener('keydown', (event) => {
            if (event.key === 'Enter') {
                event.preventDefault();
                this.answer();
            }
        });
        field.addEventListener('input', () => this.say(''));
        dialog.addEventListener('close', () => this.close(null));
    }

    // Opens with the name as it is now; then(name) with the name chosen, or
    // with null when the question was closed without one.
    ask(current, then) {
        this.then = then;
        this.field.value = current;
        this.say('');
        this.giveBackKeyboard();
        this.dialog.showModal();
        this.field.focus();
        this.field.select();
    }

    say(text) {
        this.problem.textContent = text;
        this.problem.hidden = !text;
    }

    answer() {
        const { name, problem } = checkName(this.field.value);
        if (problem) {
            this.say(problem);
            return;
        }
        this.close(name);
    }

    close(name) {
        const then = this.then;
        this.then = null;
        if (this.dialog.open) this.dialog.close();
        then?.(name);
    }
}
