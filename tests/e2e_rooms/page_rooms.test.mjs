// The page's side of a room without a browser: links, whose key wait a
// device answers, the player's name, the strip and the controls a room
// shows, the socket's messages and coming back, a rematch, catching up.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { GameClock } from '../../web/clock.mjs';
import { isNewLink, linkIn } from '../../web/links.mjs';
import { checkName, PlayerName, shownName } from '../../web/player_name.mjs';
import { controlsFor, kindNamed } from '../../web/prompts.mjs';
import { results, roomControls, turnNews } from '../../web/room_controls.mjs';
import { noticeText, stripSeats } from '../../web/roompanel.mjs';
import {
    answers, CatchUp, goneNote, OnlineRoom, roomInLink, roomLink, seatToPlayFor, socketUrl, TokenStore, turnName,
    waitingLabel,
} from '../../web/rooms.mjs';

// The kinds' table the build writes from game/key_waits.h; CTest names it
// in QUILL_PAGE_KINDS.
const here = fileURLToPath(new URL('.', import.meta.url));
const kindsModule = process.env.QUILL_PAGE_KINDS ?? join(here, '../../build/page/kinds.mjs');
const { KINDS } = await import(pathToFileURL(kindsModule).href);

const CODE = 'abcdefghijkmnpqrstuv';
const TOKEN = 'abcdefghijkmnpqrstuvwxyz23';

describe('links', () => {
    test('a room link, its code, the socket beside the page', () => {
        assert.equal(roomLink('https://example.org/games/q/index.html?x=1#old', 'abcdefghijkmnpqrstuv'),
            'https://example.org/games/q/index.html?x=1#room=abcdefghijkmnpqrstuv');
        assert.equal(roomInLink('#room=abcdefghijkmnpqrstuv'), 'abcdefghijkmnpqrstuv');
        for (const hash of ['', '#room=', '#room=ABCDEFGHIJKMNPQRSTUV', '#room=abcdefghijkmnpqrstu', '#room=abcdefghijkmnpqrstuv1', '#replay=x']) {
            assert.equal(roomInLink(hash), null, hash);
        }
        assert.equal(socketUrl('https://example.org/games/q/?a#room=x'), 'wss://example.org/games/q/rooms');
        assert.equal(socketUrl('http://127.0.0.1:8000/'), 'ws://127.0.0.1:8000/rooms');
    });
});

describe('a link pasted into an open tab', () => {
    test('is followed when it asks for another room or replay than the page shows', () => {
        const cases = [
            // hash, what the page plays, followed
            [`#room=${CODE}`, { room: null, hash: null }, true],
            [`#room=${CODE}`, { room: CODE, hash: null }, false],
            ['#room=abcdefghijkmnpqrstuw', { room: CODE, hash: null }, true],
            ['#room=nonsense', { room: CODE, hash: null }, true],  // said plainly: no such room
            ['#replay=2.abc', { room: null, hash: null }, true],
            ['#replay=2.abc', { room: null, hash: '#replay=2.abc' }, false],
            ['#replay=2.abd', { room: null, hash: '#replay=2.abc' }, true],
            ['#replay=2.abc', { room: CODE, hash: null }, true],
            ['', { room: CODE, hash: null }, false],
            ['#other', { room: null, hash: null }, false],
        ];
        for (const [hash, playing, followed] of cases) {
            assert.equal(isNewLink(hash, playing), followed, `${hash} ${JSON.stringify(playing)}`);
        }
        assert.deepEqual(linkIn(`#room=${CODE}`), { room: CODE });
        assert.deepEqual(linkIn('#room=x'), { room: null });
        assert.deepEqual(linkIn('#replay=x'), { replay: true });
        assert.equal(linkIn('#x'), null);
    });
});

// A seat as the server describes it (docs/rooms-protocol.md).
const seat = (name, more = {}) => ({ name, connected: true, away: false, yours: false, ...more });
const mine = (name, more = {}) => seat(name, { yours: true, ...more });
const away = (name, more = {}) => seat(name, { connected: false, away: true, ...more });

describe('whose key wait a device answers', () => {
    test('a seat it holds or plays for; with the host\'s rights the opening screens and seats nobody holds; a watcher nothing', () => {
        const ana = seat('Ana');
        const cases = [
            // player, seats, holds the host's rights, answers
            [0, [mine('Ana'), seat('Ben'), null, null], true, true],
            [0, [seat('Ana'), mine('Ben'), null, null], false, false],
            [2, [seat('Ana'), mine('Ben'), null, null], false, true],
            [2, [mine('Ana'), seat('Ben'), null, null], true, false],
            [3, [mine('Ana'), seat('Ben'), null, null], true, true],
            [3, [seat('Ana'), mine('Ben'), null, null], false, false],
            [4, [seat('Ana'), mine('Ben'), null, mine('Ben')], false, true],
            [1, [away('Ana', { played_by: { name: 'Ben', seat: 2, away: false, yours: true } }), mine('Ben'), null, null], false, true],
            [1, [mine('Ana', { played_by: { name: 'Ben', seat: 2, away: false, yours: false } }), seat('Ben'), null, null], true, false],
            [1, [ana, seat('Ben'), seat('Cy'), null], false, false],  // a watcher
            [0, [ana, seat('Ben'), seat('Cy'), null], false, false],
        ];
        for (const [player, seats, host, expected] of cases) {
            assert.equal(answers(player, seats, host), expected, `${player} ${JSON.stringify(seats)} ${host}`);
        }
    });

    test('the large button names whose turn it is, and never a player on their own device while it reconnects', () => {
        const seats = [seat('Ana'), mine('Ben'), seat(''), null];
        assert.equal(turnName(1, seats, 1), 'Ana');
        assert.equal(turnName(3, seats, 1), 'Player 3');
        assert.equal(turnName(0, seats, 1), 'Ana', 'the opening screens are the host\'s');
        assert.equal(turnName(4, seats, 2), 'Ben', 'a seat nobody holds is the host\'s');
        assert.equal(waitingLabel({ connected: true, name: 'Ana' }), "Ana's turn");
        assert.equal(waitingLabel({ connected: false, name: 'Ben' }), 'Reconnecting…');
    });

    test('Play for a seat whose device is away in its turn, from a device with a seat', () => {
        const cases = [
            // player, seats, ended, the seat offered
            [1, [away('Ana'), mine('Ben'), null, null], false, 1],
            [1, [seat('Ana', { connected: false }), mine('Ben'), null, null], false, 0],  // not away long enough
            [1, [seat('Ana'), mine('Ben'), null, null], false, 0],
            [1, [away('Ana'), seat('Ben'), null, null], false, 0],  // a watcher may not
            [2, [away('Ana'), mine('Ben'), null, null], false, 0],  // its own seat
            [3, [seat('Ana'), mine('Ben'), null, null], false, 0],  // nobody's: the host plays it
            [1, [away('Ana'), mine('Ben'), null, null], true, 0],
            [1, [away('Ana', { played_by: { name: 'Cy', seat: 3, away: false, yours: false } }), mine('Ben'), seat('Cy'), null], false, 0],
            [1, [away('Ana', { played_by: { name: 'Cy', seat: 3, away: true, yours: false } }), mine('Ben'), away('Cy'), null], false, 1],
            [1, [away('Ana', { played_by: { name: 'Ben', seat: 2, away: false, yours: true } }), mine('Ben'), null, null], false, 0],
            [0, [away('Ana'), mine('Ben'), null, null], false, 0],  // the host's rights pass instead
        ];
        for (const [player, seats, ended, expected] of cases) {
            assert.equal(seatToPlayFor(player, seats, ended), expected, `${player} ${JSON.stringify(seats)} ${ended}`);
        }
    });
});

describe('the player\'s name', () => {
    test('at most 20 characters, no control characters, blanks at the ends dropped, markup kept as text', () => {
        const cases = [
            ['Ana', 'Ana'],
            ['  Ana  ', 'Ana'],
            ['', ''],
            ['   ', ''],
            ['a'.repeat(20), 'a'.repeat(20)],
            ['a'.repeat(21), null],
            ['🦆'.repeat(20), '🦆'.repeat(20)],  // characters, not UTF-16 units
            ['🦆'.repeat(21), null],
            ['<b>Ana</b>', '<b>Ana</b>'],
            ['<img src=x onerror=alert(1)>', null],  // too long
            ['Ana\u0000', null],
            ['A\nna', null],
            ['An\u0085a', null],
            ['Ana\u007f', null],
            ['Zoë & Jo', 'Zoë & Jo'],
        ];
        for (const [typed, expected] of cases) {
            const { name, problem } = checkName(typed);
            if (expected === null) assert.ok(problem && name === undefined, `${JSON.stringify(typed)} refused`);
            else assert.equal(name, expected, JSON.stringify(typed));
        }
        assert.equal(shownName('', 3), 'Player 3');
        assert.equal(shownName('Ana', 3), 'Ana');
        assert.equal(shownName('', 0), 'A watcher');
    });

    test('asked once and kept; storage refused, or holding something else, asks again', () => {
        const stored = new Map();
        const storage = { getItem: (k) => stored.get(k) ?? null, setItem: (k, v) => stored.set(k, v) };
        const first = new PlayerName(storage);
        assert.equal(first.asked, false);
        assert.equal(first.name, '');
        first.set('Ana');
        const later = new PlayerName(storage);
        assert.equal(later.asked, true);
        assert.equal(later.name, 'Ana');
        later.set('');
        assert.equal(new PlayerName(storage).asked, true, 'left blank is an answer too');
        stored.set('quillmarsh.name', 'x'.repeat(40));
        assert.equal(new PlayerName(storage).asked, false, 'a stored name that breaks the rules is not used');
        const refusing = { getItem() { throw new Error('denied'); }, setItem() { throw new Error('denied'); } };
        const none = new PlayerName(refusing);
        assert.equal(none.asked, false);
        none.set('Ben');
        assert.equal(none.name, 'Ben', 'kept for the page');
    });
});

describe('the strip, the notices and the controls of a room', () => {
    const room = (more = {}) => Object.assign(new OnlineRoom({
        pageUrl: 'http://127.0.0.1:8000/', WebSocketClass: class {}, tokens: new TokenStore(null),
    }), { code: CODE, connected: true }, more);

    test('the waiting room shows all four seats, a game its players; the seat whose turn it is stands out', () => {
        const waiting = room({ seats: [mine('Ana'), seat('Ben'), away('Cy'), null], host: true });
        assert.deepEqual(stripSeats(waiting, 0).map((s) => [s.name, s.tags.join(' · '), s.state, s.turn]), [
            ['Ana', 'you · host · here', 'here', true],
            ['Ben', 'here', 'here', false],
            ['Cy', 'away', 'away', false],
            ['Player 4', 'free', 'free', false],
        ]);
        const playing = room({
            seats: [away('Ana', { played_by: { name: 'Ben', seat: 2, away: false, yours: true } }), mine('Ben'), null, null],
            players: 3, hostSeat: 2, host: true,
        });
        assert.deepEqual(stripSeats(playing, 3).map((s) => [s.name, s.tags.join(' · '), s.turn]), [
            ['Ana', 'away · you play', false],
            ['Ben', 'you · host · here', false],
            ['Player 3', 'you play', true],
        ]);
    });

    test('each notice says what happened, by name', () => {
        const seats = [seat('Ana'), seat(''), null, null];
        const cases = [
            [{ what: 'joined', name: 'Ben', seat: 2 }, 'Ben joined'],
            [{ what: 'joined', name: 'Cy', seat: 0 }, 'Cy is watching'],
            [{ what: 'joined', name: '', seat: 3 }, 'Player 3 joined'],
            [{ what: 'left', name: 'Ben', seat: 2 }, 'Ben left'],
            [{ what: 'away', name: 'Ana', seat: 1 }, 'Ana is away'],
            [{ what: 'back', name: 'Ana', seat: 1 }, 'Ana is back'],
            [{ what: 'host', name: '', seat: 2 }, 'Player 2 now starts and ends the games'],
            [{ what: 'plays_for', name: 'Ben', seat: 1 }, 'Ben plays for Ana'],
            [{ what: 'seat_back', name: 'Ana', seat: 1 }, 'Ana plays again'],
            [{ what: 'rematch', name: 'Ben', seat: 2 }, 'Ben asks for a rematch'],
        ];
        for (const [notice, text] of cases) assert.equal(noticeText(notice, seats), text, JSON.stringify(notice));
    });

    test('the controls at each moment of a room', () => {
        const at = (kind, number, player, more, state = 'playing', exit) => {
            const r = room({ wait: { wait: number, kind, player }, ...more });
            return roomControls(r, controlsFor(kindNamed(KINDS, kind), state, exit), { localWait: number, ended: state === 'ended' });
        };
        const hostTitle = at('title', 0, 0, { seats: [mine('Ana'), seat('Ben'), seat('Cy'), null], host: true });
        assert.deepEqual([hostTitle.playerCount, hostTitle.anyKey, hostTitle.offered, hostTitle.cue, hostTitle.hint], [true, false, 3, false, true]);
        const guestTitle = at('title', 0, 0, { seats: [seat('Ana'), mine('Ben'), null, null] });
        assert.deepEqual([guestTitle.playerCount, guestTitle.anyKey, guestTitle.label, guestTitle.hint], [false, true, "Ana's turn", false]);
        const myRoll = at('roll', 5, 2, { seats: [seat('Ana'), mine('Ben'), null, null], players: 2 });
        assert.deepEqual([myRoll.mine, myRoll.label, myRoll.cue, myRoll.playFor], [true, 'Roll', true, null]);
        const lost = room({ seats: [seat('Ana'), mine('Ben'), null, null], players: 2, connected: false, wait: null });
        const lostControls = roomControls(lost, controlsFor(kindNamed(KINDS, 'roll'), 'playing'), { localWait: 5, ended: false });
        assert.deepEqual([lostControls.mine, lostControls.label, lostControls.cue], [false, 'Reconnecting…', false], 'its own seat, reconnecting');
        const awayHost = at('roll', 6, 1, { seats: [away('Ana'), mine('Ben'), null, null], players: 2, hostSeat: 2, host: true });
        assert.deepEqual([awayHost.label, awayHost.playFor], ["Ana's turn", { seat: 1, label: 'Play for Ana' }]);
        const watcher = at('roll', 6, 1, { seats: [away('Ana'), seat('Ben'), null, null], players: 2 });
        assert.deepEqual([watcher.mine, watcher.playFor, watcher.cue], [false, null, false]);
        const end = at('win', 30, 2, { seats: [seat('Ana'), mine('Ben'), null, null], players: 2, ended: true, winner: 2 }, 'ended', '0');
        assert.deepEqual([end.anyKey, end.rematch, end.results], [false, { disabled: false }, { text: 'Ben wins', colour: 'black', seat: 2 }]);
        const watched = at('win', 30, 2, { seats: [seat('Ana'), seat('Ben'), null, null], players: 2, ended: true, winner: 1 }, 'ended', '0');
        assert.deepEqual([watched.rematch, watched.results.text], [null, 'Ana wins'], 'a watcher sees who won, and has no Rematch');
        assert.deepEqual(results(room({ winner: 0 })), { text: 'The game was ended', colour: null, seat: 0 });
    });

    test('a screen reader hears each change of turn', () => {
        assert.equal(turnNews(room({ wait: { wait: 4, kind: 'roll', player: 2 }, seats: [seat('Ana'), mine('Ben'), null, null] })), 'Your turn');
        assert.equal(turnNews(room({ wait: { wait: 4, kind: 'roll', player: 1 }, seats: [seat('Ana'), mine('Ben'), null, null] })), "Ana's turn");
        assert.equal(turnNews(room({ wait: null })), '');
    });

    test('a room gone says why in plain words', () => {
        assert.equal(goneNote(4004, 'no such room'), 'No such room');
        assert.equal(goneNote(4010, 'the room has ended'), 'This room has ended');
        assert.equal(goneNote(4014, 'the room is full'), 'This room is full');
        assert.equal(goneNote(4012, 'the room\'s journal is damaged: only its first 9 keys could be read'),
            'the room\'s journal is damaged: only its first 9 keys could be read');
        assert.equal(goneNote(1000, 'This page is older than the server: reload it to play online'),
            'This page is older than the server: reload it to play online');
    });
});

// A WebSocket that the test drives.
class FakeSocket {
    static made = [];
    constructor(url, protocol) {
        Object.assign(this, { url, protocol, sent: [], readyState: 0, listeners: {} });
        FakeSocket.made.push(this);
    }
    addEventListener(type, f) { (this.listeners[type] ??= []).push(f); }
    fire(type, event = {}) { for (const f of this.listeners[type] ?? []) f(event); }
    open() { this.readyState = 1; this.fire('open'); }
    receive(m) { this.fire('message', { data: JSON.stringify(m) }); }
    send(text) { this.sent.push(JSON.parse(text)); }
    close() { this.readyState = 3; }
}

function fakeRoom(name = 'Ben') {
    FakeSocket.made = [];
    const stored = new Map();
    const storage = { getItem: (k) => stored.get(k) ?? null, setItem: (k, v) => stored.set(k, v) };
    const timers = { pending: [], setTimeout(f) { this.pending.push(f); return f; }, clearTimeout() {} };
    const room = new OnlineRoom({
        pageUrl: 'http://127.0.0.1:8000/', WebSocketClass: FakeSocket, timers, name: () => name,
        tokens: new TokenStore(storage),
    });
    const heard = [];
    const events = [];
    room.on({
        onKey: (codes) => heard.push(codes),
        onGame: () => events.push(['game', room.game, room.seed]),
        onNotice: (n) => events.push(['notice', n.what]),
        onGone: (g) => events.push(['gone', g.code]),
    });
    return { room, heard, timers, events };
}

const people = (seats, more = {}) => ({ seats, players: 0, watchers: 0, host: false, host_seat: 1, ...more });
const roomMessage = (game, seed, keys, seats, more = {}) => ({ type: 'room', room: CODE, game, seed, keys, ended: false, ...people(seats), ...more });

describe('a room on the page', () => {
    test('joins by its link with its name, hears every key once, answers only its own key wait, and comes back with its token', () => {
        const { room, heard, timers } = fakeRoom();
        room.enter(CODE);
        const first = FakeSocket.made[0];
        assert.equal(first.protocol, 'quillmarsh.v2');
        first.open();
        assert.deepEqual(first.sent, [{ type: 'join', room: CODE, name: 'Ben' }]);
        first.receive({ type: 'welcome', v: 2, room: CODE, token: TOKEN });
        first.receive(roomMessage(1, 7, [[0, 50], [1, 32]], [seat('Ana'), mine('Ben'), null, null], { players: 2 }));
        first.receive({ type: 'wait', wait: 2, kind: 'roll', player: 1 });
        assert.deepEqual(heard, [[50], [32]]);
        assert.equal(room.answer(2, [32]), false, 'player 1 answers wait 2');
        first.receive({ type: 'key', wait: 2, codes: [32] });
        first.receive({ type: 'wait', wait: 3, kind: 'roll', player: 2 });
        assert.equal(room.answer(2, [32]), false, 'wait 2 is past');
        assert.equal(room.answer(3, [32]), true);
        assert.equal(room.answer(3, [32]), false, 'one key per key wait');
        assert.deepEqual(first.sent.at(-1), { type: 'key', wait: 3, codes: [32] });

        first.fire('close', { code: 1006 });  // the connection is lost
        assert.equal(room.mayAnswer(3), false, 'nobody answers while away');
        assert.equal(room.connected, false);
        timers.pending.shift()();
        const second = FakeSocket.made[1];
        second.open();
        assert.deepEqual(second.sent, [{ type: 'rejoin', room: CODE, token: TOKEN, name: 'Ben' }]);
        second.receive({ type: 'welcome', v: 2, room: CODE });
        second.receive(roomMessage(1, 7, [[0, 50], [1, 32], [2, 32], [3, 0, 81]], [seat('Ana'), mine('Ben'), null, null], { players: 2 }));
        assert.deepEqual(heard, [[50], [32], [32], [0, 81]], 'only the keys not heard yet');
        assert.equal(room.connected, true);
    });

    test('a rematch starts the next game afresh, and the keys heard are its own', () => {
        const { room, heard, events } = fakeRoom();
        room.create();
        const ws = FakeSocket.made[0];
        ws.open();
        assert.deepEqual(ws.sent, [{ type: 'create', name: 'Ben' }]);
        ws.receive({ type: 'welcome', v: 2, room: CODE, token: TOKEN });
        ws.receive(roomMessage(1, 7, [[0, 50]], [mine('Ben'), seat('Ana'), null, null], { host: true, players: 2 }));
        ws.receive({ type: 'wait', wait: 30, kind: 'win', player: 2 });
        ws.receive({ type: 'ended' });
        assert.equal(room.winner, 2);
        room.rematch();
        assert.deepEqual(ws.sent.at(-1), { type: 'rematch', game: 1 });
        ws.receive(roomMessage(2, 99, [], [mine('Ben'), seat('Ana'), null, null], { host: true }));
        assert.deepEqual(events, [['game', 2, 99]]);
        assert.deepEqual([room.ended, room.winner, room.keysHeard, room.rematchAsked], [false, 0, 0, false]);
        ws.receive({ type: 'key', wait: 0, codes: [51] });
        assert.deepEqual(heard, [[50], [51]]);
    });

    test('a room that is gone is not tried again; a stale one forgets its token', () => {
        for (const [code, forgets] of [[4004, true], [4010, true], [4003, true], [4012, false], [4013, false], [4014, false], [4015, false], [1000, false]]) {
            const { room, timers, events } = fakeRoom();
            room.tokens.set(CODE, TOKEN);
            room.enter(CODE);
            FakeSocket.made[0].open();
            FakeSocket.made[0].fire('close', { code, reason: 'why' });
            assert.deepEqual(events, [['gone', code]], `${code}`);
            assert.equal(timers.pending.length, 0, `${code} is not tried again`);
            assert.equal(room.tokens.get(CODE) === null, forgets, `${code} forgets the token`);
        }
    });

    test('after the server\'s own close codes it comes back, or not, as each asks', () => {
        const rejoin = { type: 'rejoin', room: CODE, token: TOKEN, name: 'Ben' };
        const cases = [
            // [how it came: 'join', 'rejoin' (a token given) or 'create'; the game over; code; sent again]
            ['rejoin', false, 4011, rejoin], // a key the store could not keep
            ['rejoin', true, 4011, rejoin],  // even once the game is over
            ['join', false, 4011, { type: 'join', room: CODE, name: 'Ben' }], // a join not kept: the same room again
            ['rejoin', false, 4012, null],   // its journal is damaged
            ['create', false, 4013, null],   // no new room now
        ];
        for (const [how, over, code, again] of cases) {
            const { room, timers } = fakeRoom();
            let gone = null;
            room.on({ onGone: ({ reason }) => { gone = reason; } });
            if (how === 'create') room.create();
            else room.enter(CODE);
            const first = FakeSocket.made[0];
            first.open();
            if (how === 'rejoin') {
                first.receive({ type: 'welcome', v: 2, room: CODE, token: TOKEN });
                first.receive(roomMessage(1, 7, [], [mine('Ben'), null, null, null], { host: true, ended: over }));
            }
            first.fire('close', { code, reason: 'why' });
            const name = `${how} ${over} ${code}`;
            if (!again) {
                assert.equal(gone, 'why', name);
                assert.equal(timers.pending.length, 0, name);
                continue;
            }
            assert.equal(gone, null, name);
            timers.pending.shift()();
            FakeSocket.made[1].open();
            assert.deepEqual(FakeSocket.made[1].sent, [again], name);
        }
    });
});

describe('catching up', () => {
    test('the speaker it hands the program has every call the backend makes of one', () => {
        const page = readFileSync(new URL('../../platform/backends/web/page.cpp', import.meta.url), 'utf8');
        const called = [...page.matchAll(/Module\.quill\.speaker\.([A-Za-z]+)\(/g)].map((m) => m[1]);
        assert.ok(called.length >= 3, `calls found: ${called}`);
        const speaker = new CatchUp(new GameClock(), () => false).speaker({});
        for (const name of called) assert.equal(typeof speaker[name], 'function', `speaker.${name}`);
    });

    test('while behind, waits on the clock end at once and the speaker is silent', async () => {
        let behind = true;
        let now = 1000;
        const clock = new GameClock(() => now);
        const catchUp = new CatchUp(clock, () => behind);
        const changes = [];
        const speaker = catchUp.speaker({ clock: () => 0, lead: () => 0.2, change: (...a) => changes.push(a) });
        const waiter = catchUp.waiter({ wait: () => new Promise(() => {}), wake() {} });
        await waiter.wait(5000);
        assert.equal(clock.now(), 5000);
        speaker.change(1, 440, -1, true);
        behind = false;
        speaker.change(2, 440, -1, false);
        assert.deepEqual(changes, [[1, 0, -1, true], [2, 440, -1, false]]);
        assert.equal(speaker.lead(), 0.2);
        now += 10;
        assert.equal(clock.now(), 5010, 'the clock goes on from where it skipped to');
    });
});
