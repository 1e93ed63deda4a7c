// Online rooms: one game played on several devices. Every device runs the
// game itself; the server (quillmarsh-server, docs/rooms-protocol.md) orders
// the keys that answer its key waits and sends each to every device. This
// module is the page's side: the room's socket (reconnecting for as long as
// it takes), whose key wait this device may answer, and the seat tokens kept
// on this device.
export const PROTOCOL = 'quillmarsh.v1';
const TOKENS = 'quillmarsh.rooms';  // localStorage: { CODE: token }

// Close codes after which coming back cannot help, and those that ask for it
// even once the game is over (4011: nothing was kept, try again).
const FINAL = new Set([1000, 4003, 4004, 4010, 4012, 4013]);
const AGAIN = new Set([1006, 4011]);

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
// screens): its own seats, and as the host the opening screens and every
// seat nobody holds. seats lists seats 1-4 as 'you', 'taken' or 'free'.
export function answers(player, seats, host) {
    if (player === 0) return host;
    const seat = seats[player - 1];
    return seat === 'you' || (seat === 'free' && host);
}

// The large button's label where another device answers.
export function turnLabel(player) {
    return `Player ${player || 1}'s turn`;
}

export class TokenStore {
    constructor(storage = globalThis.localStorage) {
        this.storage = storage;
    }

    all() {
        try {
            return JSON.parse(this.storage?.getItem(TOKENS) ?? '{}') ?? {};
        } catch {
            return {};
        }
    }

    get(code) {
        return this.all()[code] ?? null;
    }

    set(code, token) {
        const tokens = this.all();
        tokens[code] = token;
        try {
            this.storage?.setItem(TOKENS, JSON.stringify(tokens));
        } catch {
            // storage refused: the seat lasts as long as the page
        }
    }

    forget(code) {
        const tokens = this.all();
        delete tokens[code];
        try {
            this.storage?.setItem(TOKENS, JSON.stringify(tokens));
        } catch {
            // as above
        }
    }
}

// One room on this device. Events: onSeed(seed), onKey(codes) for every key
// in order (the keys already played, then each new one), onWait({wait,
// kind, player}), onSeats(), onEnded(), onStatus(text), onGone(reason).
export class OnlineRoom {
    constructor({ pageUrl, tokens = new TokenStore(), WebSocketClass = globalThis.WebSocket, timers = globalThis }) {
        this.url = socketUrl(pageUrl);
        this.pageUrl = pageUrl;
        this.tokens = tokens;
        this.WebSocketClass = WebSocketClass;
        this.timers = timers;
        this.code = null;
        this.seats = ['free', 'free', 'free', 'free'];
        this.host = false;
        this.seed = null;
        this.keysHeard = 0;     // keys handed to onKey so far
        this.wait = null;       // the server's game's key wait
        this.answered = -1;     // the key wait this device last sent a key for
        this.ended = false;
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

    create() {
        this.connect({ type: 'create' });
    }

    // A room from a link: back to this device's seats if it has a token for
    // it, else the next free seat.
    enter(code) {
        this.code = code;
        const token = this.tokens.get(code);
        this.connect(token ? { type: 'rejoin', room: code, token } : { type: 'join', room: code });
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
        const token = this.code && this.tokens.get(this.code);
        if (token) this.connect({ type: 'rejoin', room: this.code, token });
        else this.connect(this.code ? { type: 'join', room: this.code } : { type: 'create' });
    }

    connect(first) {
        const ws = new this.WebSocketClass(this.url, PROTOCOL);
        this.ws = ws;
        ws.addEventListener('open', () => {
            this.retry = 0;
            ws.send(JSON.stringify(first));
        });
        ws.addEventListener('message', (e) => this.received(JSON.parse(e.data)));
        ws.addEventListener('close', (e) => this.closed(ws, e));
    }

    received(m) {
        switch (m.type) {
        case 'welcome':
            this.code = m.room;
            if (m.token) this.tokens.set(m.room, m.token);
            this.emit('onStatus', null);
            break;
        case 'room':
            this.seats = m.seats;
            this.host = m.host;
            if (this.seed === null) {
                this.seed = m.seed;
                this.emit('onSeed', m.seed);
            }
            // Keys are only ever added: those not heard yet, in order.
            for (const [, ...codes] of m.keys.slice(this.keysHeard)) this.heard(codes);
            this.emit('onSeats');
            if (m.ended) this.finish();
            break;
        case 'key': this.heard(m.codes); break;
        case 'wait':
            this.wait = m;
            this.answered = -1;  // the same wait again: the key changed nothing
            this.emit('onWait', m);
            break;
        case 'seats':
            this.seats = m.seats;
            this.host = m.host;
            this.emit('onSeats');
            break;
        case 'ended': this.finish(); break;
        default: break;  // 'refused': the key changed nothing, nor does the page
        }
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
            if (e.code === 4003 || e.code === 4004 || e.code === 4010) this.tokens.forget(this.code);
            this.emit('onGone', e.reason || 'the room is closed');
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
        this.ws.send(JSON.stringify({ type: 'key', wait: localWait, codes }));
        return true;
    }

    quit() {
        this.ws?.send(JSON.stringify({ type: 'quit' }));
    }

    leave() {
        this.ws?.send(JSON.stringify({ type: 'leave' }));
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
