// What a page's address asks for after its '#': a room to play in
// (#room=CODE), a game to watch (#replay=...), or nothing of ours. A tab that
// already plays a game follows a link pasted into its address bar (the
// browser only tells it that the '#' part changed), asking first when that
// game is unfinished, as New game does.
import { roomInLink } from './rooms.mjs';

// { room: CODE } (code null when the link is not a well-formed room's),
// { replay: true }, or null.
export function linkIn(hash) {
    if (hash.startsWith('#room=')) return { room: roomInLink(hash) };
    if (hash.startsWith('#replay=')) return { replay: true };
    return null;
}

// Whether a hash asks the page for something it does not show yet: the room
// this page plays in (playing.room), or the replay it watches
// (playing.hash), is not new.
export function isNewLink(hash, playing) {
    const wanted = linkIn(hash);
    if (!wanted) return false;
    if ('room' in wanted) return wanted.room === null || wanted.room !== playing.room;
    return hash !== playing.hash;
}

// Follows hash changes: follow() loads the page afresh at the new address.
// Where a game would stop unfinished, ask(), and open() once the answer is
// yes; until then, and for good on a no, the address is the old one.
export class LinkFollower {
    constructor({ ask, unfinished, playing, follow, win = globalThis }) {
        Object.assign(this, { ask, unfinished, playing, follow, win });
        this.wanted = null;
        win.addEventListener('hashchange', (event) => this.changed(event));
    }

    changed({ oldURL, newURL }) {
        if (!isNewLink(new URL(newURL).hash, this.playing())) return;
        if (!this.unfinished()) {
            this.follow();
            return;
        }
        this.wanted = newURL;
        this.win.history.replaceState(null, '', oldURL);
        this.ask();
    }

    open() {
        if (!this.wanted) return;
        this.win.history.replaceState(null, '', this.wanted);
        this.wanted = null;
        this.follow();
    }
}
