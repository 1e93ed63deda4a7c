// The journal of every game in the site's own storage (localStorage), one
// entry per game, so that a game outlives its page: a reload, a discarded
// tab, a tab closed and opened again, the installed app, offline.
//
// Which game a page plays: a #replay= link is watched; a reloaded tab goes
// on with its own game (its id in sessionStorage); a page opened afresh
// takes the most recent unfinished game that no other open tab plays (each
// tab holds a Web Lock named after its game); otherwise a new game. Storage
// that is full or refused leaves the game without a journal, said once, and
// holds no older point of it that a reload would take for the game.
//
// An entry is { text, link, finished, at, keys }: the record's text and
// link, whether the game has ended, when it was kept, and the keys the game
// has not kept in its record yet (taken since, or typed ahead), which a
// reload hands to the game again. An entry that is not one of these is
// dropped, and so is a record the program refuses; either is said at once.
import { keysOf, readItem, removeItem, storageOf, writeItem } from './storage.mjs';

const PREFIX = 'quillmarsh.journal.';
const TAB = 'quillmarsh.tab';
const FRESH = 'quillmarsh.fresh';
const FINISHED_KEPT = 10;
const KEYS_KEPT = 256;  // keys typed ahead beyond these are not kept

const DAMAGED = 'A game kept in this browser could not be read: its entry in the site\'s storage '
    + 'is damaged, and has been dropped.';

function isKey(codes) {
    return Array.isArray(codes) && codes.length >= 1 && codes.length <= 2
        && codes.every((code) => Number.isInteger(code) && code >= 0 && code <= 255);
}

// The entry this value holds, or null when it is none.
function entryOf(value) {
    let entry;
    try {
        entry = JSON.parse(value);
    } catch {
        return null;
    }
    const keys = entry?.keys ?? [];
    const valid = typeof entry?.text === 'string' && typeof entry.link === 'string'
        && typeof entry.finished === 'boolean' && Number.isFinite(entry.at)
        && Array.isArray(keys) && keys.length <= KEYS_KEPT && keys.every(isKey);
    return valid ? { text: entry.text, link: entry.link, finished: entry.finished, at: entry.at, keys } : null;
}

// The record part of a #replay= link. A link a person pasted may have its
// % escapes broken: then it is handed over as it is, for the program to
// refuse as it refuses any text that is no record link.
function linkPart(hash) {
    const part = hash.slice('#replay='.length);
    try {
        return decodeURIComponent(part);
    } catch {
        return part;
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
        locks = globalThis.navigator?.locks, onUnkept = () => {}, onRefused = () => {} } = {}) {
        this.local = local;
        this.session = session;
        this.locks = locks;
        this.onUnkept = onUnkept;    // told once when storage refuses
        this.onRefused = onRefused;  // told each record or entry refused, with why
        this.unkept = false;
        this.id = null;           // the game this page plays
        this.entry = null;        // its last kept entry
        this.wanted = { mode: 'new', text: '' };
        this.resuming = false;    // the game starting now goes on from its entry
        this.refusal = null;      // why the record to play was refused
        this.stop = false;
    }

    // Every kept game, newest first ({ id, ...entry }), and the storage keys
    // of entries that are no game.
    scan() {
        const games = [];
        const damaged = [];
        for (const key of keysOf(this.local)) {
            if (!key?.startsWith(PREFIX)) continue;
            const value = readItem(this.local, key);
            if (value === null) continue;  // gone meanwhile, or unreadable
            const entry = entryOf(value);
            if (entry) games.push({ id: key.slice(PREFIX.length), ...entry });
            else damaged.push(key);
        }
        return { games: games.sort((a, b) => b.at - a.at), damaged };
    }

    games() {
        return this.scan().games;
    }

    // Decides what this page plays, from its address and the kept games.
    async choose(hash = globalThis.location?.hash ?? '') {
        if (hash.startsWith('#replay=')) {
            this.wanted = { mode: 'watch', text: linkPart(hash) };
            return this.wanted;
        }
        const { games: kept, damaged } = this.scan();
        for (const key of damaged) removeItem(this.local, key);
        if (damaged.length) this.onRefused(DAMAGED);
        const fresh = readItem(this.session, FRESH);
        removeItem(this.session, FRESH);
        const own = readItem(this.session, TAB);
        const games = fresh ? [] : kept.filter((g) => !g.finished);
        const mine = games.find((g) => g.id === own);
        for (const game of mine ? [mine, ...games] : games) {
            if (await holdLock(this.locks, PREFIX + game.id)) return this.take(game);
        }
        return this.wanted;
    }

    take(game) {
        this.id = game.id;
        this.entry = { text: game.text, link: game.link, finished: game.finished, at: game.at, keys: game.keys };
        writeItem(this.session, TAB, game.id);
        this.wanted = { mode: 'resume', text: game.text };
        return this.wanted;
    }

    // ---- the seam's records part (seam.mjs) ----

    // What the game starting now plays. A game resumed is resumed once:
    // Play again after it is a new game.
    toPlay() {
        performance.mark('quillmarsh:record-start');  // bench/fast_forward_web.mjs
        const wanted = this.wanted;
        this.resuming = wanted.mode === 'resume';
        if (this.resuming) this.wanted = { mode: 'new', text: '' };
        return wanted;
    }

    // The record of the game in play, and the keys it has not kept yet.
    keep(text, link, finished, keys = []) {
        if (this.wanted.mode === 'watch') return;
        if (!this.id) {
            this.id = newId();
            holdLock(this.locks, PREFIX + this.id);
            writeItem(this.session, TAB, this.id);
        }
        this.entry = { text, link, finished, at: Date.now(), keys: finished ? [] : keys.slice(0, KEYS_KEPT) };
        this.store();
        if (finished) this.forgetOldFinished();
    }

    // The keys the game has not kept yet changed (a key typed, or taken).
    keysChanged(keys) {
        if (this.wanted.mode === 'watch' || !this.entry || this.entry.finished) return;
        this.entry = { ...this.entry, keys: keys.slice(0, KEYS_KEPT) };
        this.store();
    }

    // The resumed game stands where its entry was kept: the keys it had not
    // kept then, to be handed to it before any typed since. Null for a game
    // that is not resumed (told once).
    resumed() {
        if (!this.resuming) return null;
        this.resuming = false;
        return this.entry?.keys ?? [];
    }

    // A record that could not be played is dropped, and the page starts a
    // new game.
    refused(message) {
        this.refusal = this.resuming
            ? `The game kept in this browser could not be resumed. ${message}` : message;
        if (this.resuming && this.id) removeItem(this.local, PREFIX + this.id);
        this.resuming = false;
        this.id = null;
        this.entry = null;
        this.wanted = { mode: 'new', text: '' };
        this.onRefused(this.refusal);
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
        if (this.id && this.unfinished) removeItem(this.local, PREFIX + this.id);
        removeItem(this.session, TAB);
        writeItem(this.session, FRESH, '1');
    }

    forgetOldFinished() {
        for (const game of this.games().filter((g) => g.finished).slice(FINISHED_KEPT)) {
            removeItem(this.local, PREFIX + game.id);
        }
    }

    // Writes this game's entry. Where storage refuses, the entry it held
    // before goes: a reload then starts afresh, as the note says, rather
    // than at an older point as if that were where the game stood.
    store() {
        if (writeItem(this.local, PREFIX + this.id, JSON.stringify(this.entry))) return;
        removeItem(this.local, PREFIX + this.id);
        if (!this.unkept) {
            this.unkept = true;
            this.onUnkept();
        }
    }
}
