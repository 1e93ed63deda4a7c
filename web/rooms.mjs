// Online rooms: one game played on several devices. Every device runs the
// game itself; the server (quillmarsh-server, docs/rooms-protocol.md) orders
// the keys that answer its key waits and sends each to every device. This
// module is the page's side: the room's socket (reconnecting for as long as
// it takes), who is in the room and whose key wait this device may answer,
// and the seat tokens kept on this device.
import { shownName } from './player_name.mjs';
import { readItem, storageOf, writeItem } from './storage.mjs';

export const PROTOCOL = 'quillmarsh.v2';
const TOKENS = 'quillmarsh.rooms';  // localStorage: { CODE: token }

// Close codes after which coming back cannot help, and those that ask for it
// even once the game is over (4011: nothing was kept, try again).
const FINAL = new Set([1000, 4003, 4004, 4010, 4012, 4013, 4014, 4015]);
const AGAIN = new Set([1006, 4011]);

// What the page says when a room is gone for good, by close code (the
// server's reason otherwise: a damaged journal, a page older than the
// server asked to reload).
const GONE = {
    4003: 'This device has no seat in this room any more',
    4004: 'No such room',
    4010: 'This room has ended',
    4014: 'This room is full',
};

export function goneNote(code, reason) {
    return GONE[code] ?? (reason || 'The room is closed');
}

// The room code a page address names (…#room=CODE), or null.
export function roomInLink(hash) {
    const m = /^#room=([a-z2-9]{20})$/.exec(hash ?? '');
    return m ? m[1] : null;
}

export function roomLink(pageUrl, code) {
    const url = new URL(pageUrl);
    url.hash = `room=${code}`;
    return url.href;
}

// The rooms' socket beside the page, ws: or wss: as the page is served.
export function socketUrl(pageUrl) {
    const url = new URL('rooms', pageUrl);
    url.protocol = url.protocol === 'https:' ? 'wss:' : 'ws:';
    url.hash = '';
    url.search = '';
    return url.href;
}

// True when the page's own host has rooms: quillmarsh-server answers
// rooms.json with its protocol, a static host with the site's own file,
// which names none.
export async function roomsHere(pageUrl, fetchFunction = globalThis.fetch) {
    try {
        const response = await fetchFunction(new URL('rooms.json', pageUrl), { cache: 'no-store' });
        return response.ok && (await response.json()).protocol === PROTOCOL;
    } catch {
        return false;
    }
}

// True when this device answers a key wait for player (0 on the opening
// screens): a seat it holds or plays for, and, holding the host's rights,
// the opening screens and every seat nobody holds. seats lists seats 1-4
// as the server describes them (null: nobody's); a watcher answers nothing.
export function answers(player, seats, host) {
    const seat = player === 0 ? null : seats[player - 1];
    if (!seat) return host;
    return seat.played_by ? seat.played_by.yours : seat.yours;
}

// The name of whoever's turn it is: the seat's, or for the opening screens
// and a seat nobody holds, the host's.
export function turnName(player, seats, hostSeat) {
    const seat = player === 0 ? null : seats[player - 1];
    if (seat) return shownName(seat.name, player);
    const host = seats[hostSeat - 1];
    return host ? shownName(host.name, hostSeat) : 'The host';
}

// The large button's label where this device does not answer: whose turn it
// is, or, with no connection, that nobody can answer from here yet.
export function waitingLabel({ connected, name }) {
    return connected ? `${name}'s turn` : 'Reconnecting…';
}

// The seat this device may play for now, or 0: at a key wait of a seat held
// by another device that is away in its turn, this device holding a seat.
export function seatToPlayFor(player, seats, ended) {
    if (ended || player === 0 || !seats.some((s) => s?.yours)) return 0;
    const seat = seats[player - 1];
    if (!seat || seat.yours || seat.played_by?.yours) return 0;
    return (seat.played_by ? seat.played_by.away : seat.away) ? player : 0;
}

export class TokenStore {
    constructor(storage = storageOf('localStorage')) {
        this.storage = storage;
    }

    all() {
        try {
            const tokens = JSON.parse(readItem(this.storage, TOKENS) ?? '{}');
            return tokens && typeof tokens === 'object' ? tokens : {};
        } catch {
            return {};
        }
    }

    get(code) {
        const token = this.all()[code];
        return typeof token === 'string' ? token : null;
    }

    set(code, token) {
        const tokens = this.all();
        tokens[code] = token;
        writeItem(this.storage, TOKENS, JSON.stringify(tokens));  // refused: the seat lasts as long as the page
    }

    forget(code) {
        const tokens = this.all();
        delete tokens[code];
        writeItem(this.storage, TOKENS, JSON.stringify(tokens));
    }
}

// One room on this device. Events: onKey(codes) for every key of the
// current game in order (the keys already played, then each new one),
// onWait({wait, kind, player}) (null while nobody here may answer),
// onSeats(), onNotice({what, name, seat}), onRefused(reason), onEnded(),
// onGame() (a rematch: a new game to start, its keys after it),
// onStatus(text), onGone({code, reason}). name() is this device's name, as
// it is given on each connection.
export class OnlineRoom {
    constructor({ pageUrl, name = () => '', tokens = new TokenStore(), WebSocketClass = globalThis.WebSocket, timers = globalThis }) {
        this.url = socketUrl(pageUrl);
        this.pageUrl = pageUrl;
        this.name = name;
        this.tokens = tokens;
        this.WebSocketClass = WebSocketClass;
        this.timers = timers;
        this.code = null;
        this.seats = [null, null, null, null];
        this.players = 0;       // the game's player count, 0 until the title is answered
        this.watchers = 0;
        this.host = false;      // this device holds the host's rights
        this.hostSeat = 1;
        this.game = null;       // the room's game this page plays (1, then each rematch)
        this.seed = null;
        this.keysHeard = 0;     // keys of this game handed to onKey so far
        this.wait = null;       // the server's game's key wait
        this.winner = 0;        // the player whose win ended the game, once it has
        this.answered = -1;     // the key wait this device last sent a key for
        this.ended = false;
        this.rematchAsked = false;
        this.connected = false;
        this.ws = null;
        this.retry = 0;
        this.gone = false;
        this.handlers = {};
        this.retryTimer = null;
    }

    on(handlers) {
        Object.assign(this.handlers, handlers);
        return this;
    }

    emit(name, ...args) {
        this.handlers[name]?.(...args);
    }

    get link() {
        return this.code ? roomLink(this.pageUrl, this.code) : null;
    }

    // True while this device holds no seat.
    get watching() {
        return !this.seats.some((seat) => seat?.yours);
    }

    create() {
        this.connect(() => ({ type: 'create', name: this.name() }));
    }

    // A room from a link: back to this device's seats if it has a token for
    // it, else in as a new device.
    enter(code) {
        this.code = code;
        this.connect(() => this.comingIn());
    }

    comingIn() {
        const token = this.code && this.tokens.get(this.code);
        if (token) return { type: 'rejoin', room: this.code, token, name: this.name() };
        return this.code ? { type: 'join', room: this.code, name: this.name() } : { type: 'create', name: this.name() };
    }

    // A device that goes offline drops its socket at once (its TCP
    // connection may otherwise linger unseen) and is back as soon as it is
    // online again.
    watchNetwork(target = globalThis) {
        target.addEventListener?.('offline', () => {
            if (this.gone || !this.ws) return;
            const old = this.ws;
            this.ws = null;  // its close may take until the network is back
            old.close();
            this.comeBack();
        });
        target.addEventListener?.('online', () => {
            if (this.ws?.readyState === 1 || this.gone) return;
            this.retry = 0;
            this.timers.clearTimeout(this.retryTimer);
            this.reconnect();
        });
    }

    // Back with the token (or, before any, as the first time), however long
    // it takes: offline, the server restarting, another node.
    comeBack() {
        this.connected = false;
        this.wait = null;  // nobody here answers until the room says where it is
        this.emit('onWait', null);
        this.emit('onStatus', 'Reconnecting…');
        const delay = Math.min(5000, 500 * 2 ** this.retry++);
        this.timers.clearTimeout(this.retryTimer);
        this.retryTimer = this.timers.setTimeout(() => {
            if (globalThis.navigator?.onLine === false) return;  // 'online' brings it back
            this.reconnect();
        }, delay);
    }

    reconnect() {
        this.connect(() => this.comingIn());
    }

    // first() is the first message, made as the socket opens (a name
    // changed meanwhile goes with it).
    connect(first) {
        const ws = new this.WebSocketClass(this.url, PROTOCOL);
        this.ws = ws;
        ws.addEventListener('open', () => {
            this.retry = 0;
            ws.send(JSON.stringify(first()));
        });
        ws.addEventListener('message', (e) => {
            if (ws === this.ws) this.received(JSON.parse(e.data));
        });
        ws.addEventListener('close', (e) => this.closed(ws, e));
    }

    received(m) {
        switch (m.type) {
        case 'welcome':
            this.code = m.room;
            if (m.token) this.tokens.set(m.room, m.token);
            this.connected = true;
            this.emit('onStatus', null);
            break;
        case 'room': this.caughtUp(m); break;
        case 'key': this.heard(m.codes); break;
        case 'wait':
            this.wait = m;
            if (m.kind === 'win') this.winner = m.player;
            this.answered = -1;  // the same wait again: the key changed nothing
            this.emit('onWait', m);
            break;
        case 'seats':
            this.people(m);
            this.emit('onSeats');
            break;
        case 'notice': this.emit('onNotice', m); break;
        case 'refused': this.emit('onRefused', m.reason); break;
        case 'ended': this.finish(); break;
        default: break;
        }
    }

    people(m) {
        this.seats = m.seats;
        this.players = m.players;
        this.watchers = m.watchers;
        this.host = m.host;
        this.hostSeat = m.host_seat;
    }

    // Everything to catch up: the people, and the current game's keys (a
    // game other than this page's is a rematch, started afresh).
    caughtUp(m) {
        this.people(m);
        if (this.game !== null && m.game !== this.game) {
            Object.assign(this, { keysHeard: 0, wait: null, winner: 0, answered: -1, ended: false, rematchAsked: false });
            this.game = m.game;
            this.seed = m.seed;
            this.emit('onGame');
        }
        this.game = m.game;
        this.seed = m.seed;
        // Keys are only ever added: those not heard yet, in order.
        for (const [, ...codes] of m.keys.slice(this.keysHeard)) this.heard(codes);
        this.emit('onSeats');
        if (m.ended) this.finish();
    }

    heard(codes) {
        this.keysHeard += 1;
        this.emit('onKey', codes);
    }

    finish() {
        if (this.ended) return;
        this.ended = true;
        this.emit('onEnded');
    }

    closed(ws, e) {
        if (ws !== this.ws || this.gone) return;
        if (FINAL.has(e.code) || (this.ended && !AGAIN.has(e.code))) {
            this.gone = true;
            this.connected = false;
            if (e.code === 4003 || e.code === 4004 || e.code === 4010) this.tokens.forget(this.code);
            this.emit('onGone', { code: e.code, reason: e.reason });
            return;
        }
        this.comeBack();
    }

    // May this device answer the key wait its own game is at?
    mayAnswer(localWait) {
        const w = this.wait;
        return !this.ended && w !== null && w.wait === localWait && this.answered !== w.wait &&
            answers(w.player, this.seats, this.host);
    }

    // Sends a key for the key wait the game is at; false when it is not this
    // device's to answer.
    answer(localWait, codes) {
        if (!this.mayAnswer(localWait) || this.ws?.readyState !== 1) return false;
        this.answered = localWait;
        this.send({ type: 'key', wait: localWait, codes });
        return true;
    }

    send(message) {
        if (this.ws?.readyState === 1) this.ws.send(JSON.stringify(message));
    }

    rename(name) { this.send({ type: 'name', name }); }

    playFor(seat) { this.send({ type: 'play_for', seat }); }

    rematch() {
        this.rematchAsked = true;
        this.send({ type: 'rematch', game: this.game });
    }

    quit() { this.send({ type: 'quit' }); }

    leave() {
        this.send({ type: 'leave' });
        this.tokens.forget(this.code);
    }
}

// A device behind its room (keys heard that its game has not reached yet)
// catches up with no waits and no sound: a wait on the clock ends at once,
// the clock moving on to its deadline, and the speaker stays silent.
export class CatchUp {
    constructor(clock, behind) {
        this.clock = clock;
        this.behind = behind;
    }

    waiter(inner) {
        return {
            wait: (deadlineMs) => {
                if (Number.isFinite(deadlineMs) && this.behind()) {
                    this.clock.skipTo(deadlineMs);
                    return Promise.resolve();
                }
                return inner.wait(deadlineMs);
            },
            wake: () => inner.wake(),
        };
    }

    // The speaker part of the seam (seam.mjs), silent while behind.
    speaker(inner) {
        return {
            clock: () => inner.clock(),
            lead: () => inner.lead(),
            change: (at, hz, ...rest) => inner.change(at, this.behind() ? 0 : hz, ...rest),
        };
    }
}
