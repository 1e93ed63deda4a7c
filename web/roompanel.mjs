// The room's place on the page: "Play online" beside New game before any
// room; then the strip of the room's seats (each seat's name, its piece's
// colour, connected or away, which is this device's, whose key wait it
// is), one line of what just happened (notices, the connection, the
// winner), and the room's link to send with Share, Name and Leave the room.
// Everything a device or its player named is put in as text, never markup.
import { shownName } from './player_name.mjs';
import { goneNote } from './rooms.mjs';

// How long a notice ("Ben joined") stays before the line goes back to what
// holds (a connection lost, watching).
const NOTICE_MS = 6000;

// The pieces' colours, players 1-4 (the game's light magenta, black, light
// cyan and white).
export const PIECE_COLOURS = ['light magenta', 'black', 'light cyan', 'white'];

// What a notice from the room says.
export function noticeText({ what, name, seat }, seats = []) {
    const who = shownName(name, seat);
    const played = seats[seat - 1] ? shownName(seats[seat - 1].name, seat) : `Player ${seat}`;
    switch (what) {
    case 'joined': return seat ? `${who} joined` : `${who} is watching`;
    case 'left': return `${who} left`;
    case 'away': return `${who} is away`;
    case 'back': return `${who} is back`;
    case 'host': return `${who} now starts and ends the games`;
    case 'plays_for': return `${who} plays for ${played}`;
    case 'seat_back': return `${played} plays again`;
    case 'rematch': return `${who} asks for a rematch`;
    default: return '';
    }
}

// The seats the strip shows: all four while the room waits for its count,
// then the game's players. Each: { seat, name, tags, state, yours, turn }.
export function stripSeats(room, turnPlayer) {
    const count = room.players || 4;
    const host = room.seats[room.hostSeat - 1];
    const hostName = host ? shownName(host.name, room.hostSeat) : '';
    const list = [];
    for (let n = 1; n <= count; ++n) {
        const seat = room.seats[n - 1];
        const tags = [];
        let state = 'free';
        if (seat) {
            state = !seat.connected ? (seat.away ? 'away' : 'gone') : 'here';
            if (seat.yours) tags.push('you');
            if (n === room.hostSeat) tags.push('host');
            tags.push({ here: 'here', away: 'away', gone: 'connecting' }[state]);
            if (seat.played_by) tags.push(seat.played_by.yours ? 'you play' : `${shownName(seat.played_by.name, seat.played_by.seat)} plays`);
        } else if (room.players) {
            tags.push(room.host ? 'you play' : `${hostName} plays`);
        } else {
            tags.push('free');
        }
        const turn = turnPlayer === n || (turnPlayer === 0 && n === room.hostSeat && !room.ended);
        list.push({ seat: n, name: seat ? shownName(seat.name, n) : `Player ${n}`, tags, state, yours: Boolean(seat?.yours), turn });
    }
    return list;
}

export class RoomPanel {
    constructor({ $, onCreate, onName, onLeave, askLeave, navigatorObject = globalThis.navigator, timers = globalThis }) {
        this.$ = $;
        this.navigator = navigatorObject;
        this.timers = timers;
        this.notice = '';
        this.noticeTimer = null;
        this.connection = '';
        this.standing = '';
        this.toldWatching = false;
        $('play-online').addEventListener('click', () => onCreate());
        $('share-room').addEventListener('click', () => this.share());
        $('room-name').addEventListener('click', () => onName());
        $('leave-room').addEventListener('click', () => askLeave());
        this.onLeave = onLeave;
    }

    // Play online shows beside New game, before any room; the room's part
    // once there is one.
    show(room, { offerOnline, turnPlayer }) {
        this.$('play-online').hidden = !offerOnline;
        const panel = this.$('room');
        panel.hidden = !room?.code;
        this.$('room-keys').hidden = !room?.code || room.gone;
        if (panel.hidden) return;
        const link = this.$('room-link');
        if (link.href !== room.link) {
            link.href = room.link;
            link.textContent = room.link;
        }
        this.showSeats(room, turnPlayer);
        if (room.watching && (room.players || room.seats.every(Boolean)) && !this.toldWatching) {
            this.toldWatching = true;
            this.hold(room.players
                ? `You are watching: this game has ${room.players} players`
                : 'You are watching: every seat is taken');
        } else if (!room.watching && this.toldWatching) {
            this.toldWatching = false;
            this.hold('');
        }
    }

    showSeats(room, turnPlayer) {
        const list = this.$('seats');
        const seats = stripSeats(room, turnPlayer);
        while (list.children.length > seats.length) list.lastElementChild.remove();
        while (list.children.length < seats.length) list.append(seatItem());
        seats.forEach((s, i) => {
            const item = list.children[i];
            item.dataset.seat = String(s.seat);
            item.dataset.state = s.state;
            item.toggleAttribute('data-yours', s.yours);
            item.toggleAttribute('data-turn', s.turn);
            setText(item.querySelector('.seat-name'), s.name);
            setText(item.querySelector('.seat-tags'), s.tags.join(' · '));
            item.title = `${s.name}: ${s.tags.join(', ')}`;  // in full where the strip is narrow
            item.querySelector('.chip').title = PIECE_COLOURS[s.seat - 1];
            if (s.turn) item.setAttribute('aria-current', 'true');
            else item.removeAttribute('aria-current');
        });
        this.$('seats').dataset.watchers = String(room.watchers);
        setText(this.$('watchers'), room.watchers ? `${room.watchers} watching` : '');
        this.$('watchers').hidden = !room.watchers;
    }

    // A short notice on the line, for a while.
    say(text) {
        this.notice = text;
        this.timers.clearTimeout(this.noticeTimer);
        this.noticeTimer = this.timers.setTimeout(() => {
            this.notice = '';
            this.line();
        }, NOTICE_MS);
        this.line();
    }

    // The connection's state ("Reconnecting…", a room gone) comes first; then
    // a fresh notice; then what this device is (watching).
    status(text) {
        this.connection = text ?? '';
        this.line();
    }

    hold(text) {
        this.standing = text;
        this.line();
    }

    gone(code, reason) {
        this.status(goneNote(code, reason));
    }

    line() {
        setText(this.$('room-note'), this.connection || this.notice || this.standing);
    }

    // The Web Share API where the browser has it, else the clipboard; where
    // both fail, the link stays on the page to copy.
    async share() {
        const url = this.$('room-link').href;
        try {
            if (this.navigator.share) {
                await this.navigator.share({ title: 'Quillmarsh Race', text: 'Play Quillmarsh Race with me', url });
                return;
            }
            await this.navigator.clipboard.writeText(url);
            this.say('Link copied');
        } catch {
            this.say('Copy the link to share it');
            this.$('room-keys').dataset.showLink = 'true';
        }
    }
}

function seatItem() {
    const item = document.createElement('li');
    item.className = 'seat';
    for (const part of ['chip', 'seat-name', 'seat-tags']) {
        const span = document.createElement('span');
        span.className = part;
        if (part === 'chip') span.setAttribute('aria-hidden', 'true');
        item.append(span);
    }
    return item;
}

function setText(element, text) {
    if (element.textContent !== text) element.textContent = text;
}
