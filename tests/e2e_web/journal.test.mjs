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

    test('a refused record is dropped and a new game follows', async () => {
        const local = new MemoryStorage({ 'quillmarsh.journal.a': entry('A', 1) });
        const j = new Journal({ local, session: new MemoryStorage(), locks: locks() });
        await j.choose('');
        j.refused('This record is cut short: its end is missing.');
        assert.equal(local.length, 0);
        assert.deepEqual(j.toPlay(), { mode: 'new', text: '' });
        assert.match(j.refusal, /cut short/);
    });
});
