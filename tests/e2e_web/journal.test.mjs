// The page's journal alone (web/journal.mjs), in node: which game a page
// plays from its address, its tab's own game and the other tabs' locks, and
// what it keeps.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { Journal } from '../../web/journal.mjs';

class MemoryStorage {
    constructor(entries = {}) { this.map = new Map(Object.entries(entries)); }
    get length() { return this.map.size; }
    key(i) { return [...this.map.keys()][i] ?? null; }
    getItem(k) { return this.map.has(k) ? this.map.get(k) : null; }
    setItem(k, v) { this.map.set(k, String(v)); }
    removeItem(k) { this.map.delete(k); }
}

// Web Locks as another tab sees them: names in `held` are taken.
function locks(held = []) {
    const taken = new Set(held);
    return {
        taken,
        request(name, options, callback) {
            const free = !taken.has(name);
            if (free) taken.add(name);
            return Promise.resolve(callback(free ? { name } : null));
        },
    };
}

const entry = (text, at, finished = false) => JSON.stringify({ text, link: `L${text}`, finished, at });

describe('which game a page plays', () => {
    test('a #replay= link is watched and nothing is kept', async () => {
        const local = new MemoryStorage();
        const j = new Journal({ local, session: new MemoryStorage(), locks: locks() });
        assert.deepEqual(await j.choose('#replay=cW0B'), { mode: 'watch', text: 'cW0B' });
        j.keep('text', 'link', false);
        assert.equal(local.length, 0);
    });

    test('a link\'s % escapes are undone; broken ones leave it as it is, for the program to refuse', async () => {
        const j = new Journal({ local: new MemoryStorage(), session: new MemoryStorage(), locks: locks() });
        for (const [hash, text] of [['#replay=cW%30B', 'cW0B'], ['#replay=%', '%'], ['#replay=%E0%A4%A', '%E0%A4%A']]) {
            assert.deepEqual(await j.choose(hash), { mode: 'watch', text });
        }
    });

    test('entries that are no game are dropped and said; the other games stay', async () => {
        const good = entry('G', 5);
        const local = new MemoryStorage({
            'quillmarsh.journal.a': '{not json', 'quillmarsh.journal.b': JSON.stringify({ text: 7 }),
            'quillmarsh.journal.c': JSON.stringify({ ...JSON.parse(good), keys: [[300]] }),
            'quillmarsh.journal.g': good, 'quillmarsh.muted': 'true' });
        const told = [];
        const j = new Journal({ local, session: new MemoryStorage(), locks: locks(), onRefused: (m) => told.push(m) });
        assert.deepEqual(await j.choose(''), { mode: 'resume', text: 'G' });
        assert.deepEqual([...local.map.keys()].sort(), ['quillmarsh.journal.g', 'quillmarsh.muted']);
        assert.equal(told.length, 1);
        assert.match(told[0], /damaged/);
    });

    test('a reloaded tab goes on with its own game, not the newest', async () => {
        const local = new MemoryStorage({
            'quillmarsh.journal.a': entry('A', 1), 'quillmarsh.journal.b': entry('B', 2) });
        const j = new Journal({ local, session: new MemoryStorage({ 'quillmarsh.tab': 'a' }), locks: locks() });
        assert.deepEqual(await j.choose(''), { mode: 'resume', text: 'A' });
    });

    test('a page opened afresh takes the newest unfinished game no other tab plays', async () => {
        const local = new MemoryStorage({
            'quillmarsh.journal.a': entry('A', 1), 'quillmarsh.journal.b': entry('B', 3),
            'quillmarsh.journal.c': entry('C', 2), 'quillmarsh.journal.d': entry('D', 4, true) });
        const session = new MemoryStorage();
        const j = new Journal({ local, session, locks: locks(['quillmarsh.journal.b']) });
        assert.deepEqual(await j.choose(''), { mode: 'resume', text: 'C' });
        assert.equal(session.getItem('quillmarsh.tab'), 'c');
    });

    test('a duplicated tab whose game another tab plays starts a new one', async () => {
        const local = new MemoryStorage({ 'quillmarsh.journal.a': entry('A', 1) });
        const j = new Journal({ local, session: new MemoryStorage({ 'quillmarsh.tab': 'a' }),
            locks: locks(['quillmarsh.journal.a']) });
        assert.deepEqual(await j.choose(''), { mode: 'new', text: '' });
    });

    test('after New game the tab starts afresh once, leaving the other games', async () => {
        const local = new MemoryStorage({ 'quillmarsh.journal.a': entry('A', 1), 'quillmarsh.journal.b': entry('B', 2) });
        const session = new MemoryStorage({ 'quillmarsh.tab': 'a' });
        const j = new Journal({ local, session, locks: locks() });
        await j.choose('');
        j.startAfresh();
        const next = new Journal({ local, session, locks: locks() });
        assert.deepEqual(await next.choose(''), { mode: 'new', text: '' });
        assert.equal(local.getItem('quillmarsh.journal.a'), null, 'the game left is dropped');
        assert.notEqual(local.getItem('quillmarsh.journal.b'), null);
    });
});

describe('what the journal keeps', () => {
    test('each key wait replaces the entry; a finished game is no longer resumed', async () => {
        const local = new MemoryStorage();
        const session = new MemoryStorage();
        const j = new Journal({ local, session, locks: locks() });
        await j.choose('');
        j.keep('one', 'L1', false);
        j.keep('two', 'L2', false);
        assert.equal(local.length, 1);
        assert.equal(j.link, 'L2');
        assert.equal(j.unfinished, true);
        j.keep('three', 'L3', true);
        assert.equal(j.unfinished, false);
        const next = new Journal({ local, session: new MemoryStorage(), locks: locks() });
        assert.equal((await next.choose('')).mode, 'new');
    });

    test('storage that fills up leaves no older point of the game to resume', async () => {
        const local = new MemoryStorage();
        let room = true;
        const setItem = local.setItem.bind(local);
        local.setItem = (k, v) => { if (!room) throw new Error('QuotaExceededError'); setItem(k, v); };
        let told = 0;
        const j = new Journal({ local, session: new MemoryStorage(), locks: locks(), onUnkept: () => ++told });
        await j.choose('');
        j.keep('one', 'L1', false);
        assert.equal(local.length, 1);
        room = false;
        j.keep('one two', 'L2', false);
        assert.equal(local.length, 0, 'the entry of wait one is gone');
        j.keysChanged([[32]]);
        assert.equal(told, 1);
        room = true;
        j.keep('one two three', 'L3', false);
        const next = new Journal({ local, session: new MemoryStorage(), locks: locks() });
        assert.deepEqual(await next.choose(''), { mode: 'resume', text: 'one two three' });
    });

    test('storage that refuses is told once, and the game goes on', async () => {
        const local = new MemoryStorage();
        local.setItem = () => { throw new Error('QuotaExceededError'); };
        let told = 0;
        const j = new Journal({ local, session: new MemoryStorage(), locks: locks(), onUnkept: () => ++told });
        await j.choose('');
        j.keep('one', 'L1', false);
        j.keep('two', 'L2', false);
        assert.equal(told, 1);
        assert.equal(j.link, 'L2', 'the link is still there to share');
    });

    test('a refused record is dropped, said at once, and a new game follows', async () => {
        const local = new MemoryStorage({ 'quillmarsh.journal.a': entry('A', 1) });
        const told = [];
        const j = new Journal({ local, session: new MemoryStorage(), locks: locks(), onRefused: (m) => told.push(m) });
        await j.choose('');
        assert.deepEqual(j.toPlay(), { mode: 'resume', text: 'A' });
        j.refused('This record is cut short: its end is missing.');
        assert.equal(local.length, 0);
        assert.deepEqual(j.toPlay(), { mode: 'new', text: '' });
        assert.match(j.refusal, /cut short/);
        assert.deepEqual(told, [j.refusal]);
        assert.match(j.refusal, /^The game kept in this browser could not be resumed\. This record is cut short/);
    });

    test('a game resumed once: Play again after it is a new game', async () => {
        const local = new MemoryStorage({ 'quillmarsh.journal.a': entry('A', 1) });
        const j = new Journal({ local, session: new MemoryStorage(), locks: locks() });
        await j.choose('');
        assert.deepEqual(j.toPlay(), { mode: 'resume', text: 'A' });
        assert.deepEqual(j.resumed(), []);
        assert.equal(j.resumed(), null, 'told once');
        j.keep('A2', 'LA2', true);
        assert.deepEqual(j.toPlay(), { mode: 'new', text: '' });
        assert.equal(j.resumed(), null);
    });

    test('the keys the record does not hold yet are kept beside it and given back once resumed', async () => {
        const local = new MemoryStorage();
        const j = new Journal({ local, session: new MemoryStorage(), locks: locks() });
        await j.choose('');
        j.toPlay();
        j.keysChanged([[50]]);  // at the title, before anything is kept: nothing to keep it with
        assert.equal(local.length, 0);
        j.keep('one', 'L1', false, [[32]]);
        j.keysChanged([[32], [0, 72]]);
        const next = new Journal({ local, session: new MemoryStorage(), locks: locks() });
        assert.deepEqual(await next.choose(''), { mode: 'resume', text: 'one' });
        next.toPlay();
        assert.deepEqual(next.resumed(), [[32], [0, 72]]);
        next.keep('one two', 'L2', false, []);
        assert.deepEqual(JSON.parse(local.getItem(local.key(0))).keys, []);
        next.keep('one two three', 'L3', true, [[109]]);
        assert.deepEqual(JSON.parse(local.getItem(local.key(0))).keys, [], 'a finished game has no keys to come');
    });
});
