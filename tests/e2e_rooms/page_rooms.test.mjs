// The page's side of a room without a browser: links, whose key wait a
// device answers, the socket's messages and coming back, catching up.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';

import { GameClock } from '../../web/clock.mjs';
import { answers, CatchUp, OnlineRoom, roomInLink, roomLink, socketUrl, TokenStore, turnLabel } from '../../web/rooms.mjs';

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

describe('whose key wait a device answers', () => {
    test('its seats; as the host the opening screens and the seats nobody holds', () => {
        const cases = [
            [0, ['you', 'taken', 'free', 'free'], true, true],
            [0, ['taken', 'you', 'free', 'free'], false, false],
            [2, ['taken', 'you', 'free', 'free'], false, true],
            [2, ['you', 'taken', 'free', 'free'], true, false],
            [3, ['you', 'taken', 'free', 'free'], true, true],
            [3, ['taken', 'you', 'free', 'free'], false, false],
            [4, ['taken', 'you', 'free', 'you'], false, true],
        ];
        for (const [player, seats, host, expected] of cases) {
            assert.equal(answers(player, seats, host), expected, `${player} ${seats} ${host}`);
        }
        assert.equal(turnLabel(2), "Player 2's turn");
        assert.equal(turnLabel(0), "Player 1's turn");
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

function fakeRoom() {
    FakeSocket.made = [];
    const stored = new Map();
    const storage = { getItem: (k) => stored.get(k) ?? null, setItem: (k, v) => stored.set(k, v) };
    const timers = { pending: [], setTimeout(f) { this.pending.push(f); return f; }, clearTimeout() {} };
    const room = new OnlineRoom({
        pageUrl: 'http://127.0.0.1:8000/', WebSocketClass: FakeSocket, timers,
        tokens: new TokenStore(storage),
    });
    const heard = [];
    room.on({ onKey: (codes) => heard.push(codes) });
    return { room, heard, timers };
}

const CODE = 'abcdefghijkmnpqrstuv';
const TOKEN = 'abcdefghijkmnpqrstuvwxyz23';

describe('a room on the page', () => {
    test('joins by its link, hears every key once, answers only its own key wait, and comes back with its token', () => {
        const { room, heard, timers } = fakeRoom();
        room.enter(CODE);
        const first = FakeSocket.made[0];
        first.open();
        assert.deepEqual(first.sent, [{ type: 'join', room: CODE }]);
        first.receive({ type: 'welcome', v: 1, room: CODE, token: TOKEN });
        first.receive({ type: 'room', room: CODE, seed: 7, seats: ['taken', 'you', 'free', 'free'], host: false, keys: [[0, 50], [1, 32]], ended: false });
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
        timers.pending.shift()();
        const second = FakeSocket.made[1];
        second.open();
        assert.deepEqual(second.sent, [{ type: 'rejoin', room: CODE, token: TOKEN }]);
        second.receive({ type: 'welcome', v: 1, room: CODE });
        second.receive({ type: 'room', room: CODE, seed: 7, seats: ['taken', 'you', 'free', 'free'], host: false, keys: [[0, 50], [1, 32], [2, 32], [3, 0, 81]], ended: false });
        assert.deepEqual(heard, [[50], [32], [32], [0, 81]], 'only the keys not heard yet');
    });

    test('a room that is gone is not tried again', () => {
        const { room, timers } = fakeRoom();
        let gone = null;
        room.on({ onGone: (reason) => { gone = reason; } });
        room.enter(CODE);
        FakeSocket.made[0].open();
        FakeSocket.made[0].fire('close', { code: 4004, reason: 'no such room' });
        assert.equal(gone, 'no such room');
        assert.equal(timers.pending.length, 0);
    });

    test('after the server\'s own close codes it comes back, or not, as each asks', () => {
        const rejoin = { type: 'rejoin', room: CODE, token: TOKEN };
        const cases = [
            // [how it came: 'join', 'rejoin' (a token given) or 'create'; the game over; code; sent again]
            ['rejoin', false, 4011, rejoin], // a key the store could not keep
            ['rejoin', true, 4011, rejoin],  // even once the game is over
            ['join', false, 4011, { type: 'join', room: CODE }], // a join not kept: the same room again
            ['rejoin', false, 4012, null],   // its journal is damaged
            ['create', false, 4013, null],   // no new room now
        ];
        for (const [how, over, code, again] of cases) {
            const { room, timers } = fakeRoom();
            let gone = null;
            room.on({ onGone: (reason) => { gone = reason; } });
            if (how === 'create') room.create();
            else room.enter(CODE);
            const first = FakeSocket.made[0];
            first.open();
            if (how === 'rejoin') {
                first.receive({ type: 'welcome', v: 1, room: CODE, token: TOKEN });
                first.receive({ type: 'room', room: CODE, seed: 7, seats: ['you', 'free', 'free', 'free'], host: true, keys: [], ended: over });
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
