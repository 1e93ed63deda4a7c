// The journal of every game in the site's own storage (localStorage), one
// entry per game, so that a game outlives its page: a reload, a discarded
// tab, a tab closed and opened again, the installed app, offline.
//
// Which game a page plays: a #replay= link is watched; a reloaded tab goes
// on with its own game (its id in sessionStorage); a page opened afresh
// takes the most recent unfinished game that no other open tab plays (each
// tab holds a Web Lock named after its game); otherwise a new game. Storage
// that is full or refused leaves the game without a journal, said once.

const PREFIX = 'quillmarsh.journal.';
const TAB = 'quillmarsh.tab';
const FRESH = 'quillmarsh.fresh';
const FINISHED_KEPT = 10;

function storageOf(name) {
    try {
        return globalThis[name] ?? null;  // throws where the site may keep nothing
    } catch {
        return null;
    }
}

// A lock held for as long as this page lives; false if another tab has it.
function holdLock(locks, name) {
    if (!locks?.request) return Promise.resolve(true);  // no way to know: assume ours
    return new Promise((resolve) => {
        locks.request(name, { ifAvailable: true }, (lock) => {
            resolve(lock !== null);
            return lock ? new Promise(() => {}) : undefined;
        }).catch(() => resolve(true));
    });
}

function newId() {
    const random = crypto.getRandomValues(new Uint32Array(2));
    return `${Date.now().toString(36)}-${random[0].toString(36)}${random[1].toString(36)}`;
}

export class Journal {
    constructor({ local = storageOf('localStorage'), session = storageOf('sessionStorage'),
        locks = globalThis.navigator?.locks, onUnkept = () => {} } = {}) {
        this.local = local;
        this.session = session;
        this.locks = locks;
        this.onUnkept = onUnkept;  // told once when storage refuses
        this.unkept = false;
        this.id = null;           // the game this page plays
        this.entry = null;        // its last kept { text, link, finished, at }
        this.wanted = { mode: 'new', text: '' };
        this.stop = false;
    }

    // Every kept game, newest first: { id, text, link, finished, at }.
    games() {
        const found = [];
        try {
            for (let i = 0; i < (this.local?.length ?? 0); ++i) {
                const key = this.local.key(i);
                if (!key?.startsWith(PREFIX)) continue;
                const entry = JSON.parse(this.local.getItem(key));
                if (typeof entry?.text === 'string') found.push({ id: key.slice(PREFIX.length), ...entry });
            }
        } catch {
            // storage unreadable: no games
        }
        return found.sort((a, b) => b.at - a.at);
    }

    // Decides what this page plays, from its address and the kept games.
    async choose(hash = globalThis.location?.hash ?? '') {
        if (hash.startsWith('#replay=')) {
            this.wanted = { mode: 'watch', text: decodeURIComponent(hash.slice('#replay='.length)) };
            return this.wanted;
        }
        const fresh = this.read(this.session, FRESH);
        this.remove(this.session, FRESH);
        const own = this.read(this.session, TAB);
        const games = fresh ? [] : this.games().filter((g) => !g.finished);
        const mine = games.find((g) => g.id === own);
        for (const game of mine ? [mine, ...games] : games) {
            if (await holdLock(this.locks, PREFIX + game.id)) return this.take(game);
        }
        return this.wanted;
    }

    take(game) {
        this.id = game.id;
        this.entry = game;
        this.write(this.session, TAB, game.id);
        this.wanted = { mode: 'resume', text: game.text };
        return this.wanted;
    }

    // ---- the seam's records part (seam.mjs) ----
    toPlay() {
        performance.mark('quillmarsh:record-start');  // bench/fast_forward_web.mjs
        return this.wanted;
    }

    keep(text, link, finished) {
        if (this.wanted.mode === 'watch') return;
        if (!this.id) {
            this.id = newId();
            holdLock(this.locks, PREFIX + this.id);
            this.write(this.session, TAB, this.id);
        }
        this.entry = { text, link, finished, at: Date.now() };
        if (!this.write(this.local, PREFIX + this.id, JSON.stringify(this.entry)) && !this.unkept) {
            this.unkept = true;
            this.onUnkept();
        }
        if (finished) this.forgetOldFinished();
    }

    // A record that could not be played is dropped, and the page starts a
    // new game.
    refused(message) {
        this.refusal = message;
        if (this.wanted.mode === 'resume' && this.id) this.remove(this.local, PREFIX + this.id);
        this.id = null;
        this.entry = null;
        this.wanted = { mode: 'new', text: '' };
    }

    stopRequested() {
        const stop = this.stop;
        this.stop = false;
        return stop;
    }

    // ---- what the page's controls ask ----
    get unfinished() {
        return this.entry !== null && !this.entry.finished;
    }

    get link() {
        return this.entry?.link ?? '';
    }

    // The next page load of this tab starts a new game.
    startAfresh() {
        if (this.id && this.unfinished) this.remove(this.local, PREFIX + this.id);
        this.remove(this.session, TAB);
        this.write(this.session, FRESH, '1');
    }

    forgetOldFinished() {
        for (const game of this.games().filter((g) => g.finished).slice(FINISHED_KEPT)) {
            this.remove(this.local, PREFIX + game.id);
        }
    }

    read(storage, key) {
        try {
            return storage?.getItem(key) ?? null;
        } catch {
            return null;
        }
    }

    write(storage, key, value) {
        try {
            if (!storage) return false;
            storage.setItem(key, value);
            return true;
        } catch {
            return false;
        }
    }

    remove(storage, key) {
        try {
            storage?.removeItem(key);
        } catch {
            // nothing kept, nothing to remove
        }
    }
}
