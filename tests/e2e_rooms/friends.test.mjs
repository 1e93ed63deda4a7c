// A room of four friends on one real server, each in a browser context of
// its own: names in every strip, join and leave notices, a 3-player game
// chosen with four devices (the fourth a watcher whose keys and taps do
// nothing), a name changed (shown as text, never markup), the host's tab
// closed at its turn with its rights passing on and another player playing
// for its seat, the host coming back to its seat, the game to its farewell
// with the winner on every device, and a Rematch played to its second
// game's first roll on every device. The phone screenshots go to
// QUILL_SCREENSHOTS.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';

import {
    allAt, answer, assertSameScreens, DESKTOP, localWait, noticed, openDevice, PHONE, roomOf, serverAndBrowser,
    stripNames, whoAnswers,
} from './pages.mjs';
import { scratchFolder } from './server.mjs';

const webDir = process.env.QUILL_WEB_DIR ?? '../../build-web/site';
const shots = process.env.QUILL_SCREENSHOTS ?? scratchFolder('shots');
mkdirSync(shots, { recursive: true });

let browser;
let server;
let link;
let ana;
let ben;
let cy;
let dee;
let n = 0;  // the key wait the room's game is at
const players = () => [ana, ben, cy];
const everyone = () => [ana, ben, cy, dee];

const label = (d) => d.page.locator('#any-key').textContent();
const shot = (d, name) => d.page.screenshot({ path: join(shots, name) });

// Answers key waits, each by the one device that offers to, until stop()
// says so or the win's key is answered. Gives whether the game was won.
async function play(list, stop, { checkScreens = true } = {}) {
    for (let i = 0; ; ++i) {
        await allAt(list, n);
        if (checkScreens && i % 5 === 0) await assertSameScreens(list, n);
        if (await stop?.()) return false;
        const who = await whoAnswers(list, n);
        const { kind } = await localWait(who);
        await answer(who, i);
        if (kind === 'win') return true;
        n += 1;
    }
}

// The player whose turn key wait n is, as the room tells every page.
const turnOf = () => ben.page.evaluate(() => Number(document.body.dataset.roomPlayer));

describe('a room of friends', { timeout: 900000 }, () => {
    const started = serverAndBrowser(webDir);
    before(() => ({ browser, server } = started));

    test('the host names itself once and makes a room; two friends join by its link, named in every strip', async () => {
        ana = await openDevice(browser, 'Ana', PHONE);
        await ana.page.goto(`${server.origin}/`);
        await ana.page.waitForFunction(() => document.body?.dataset.keyWait === 'title');
        await ana.page.click('#play-online');
        await ana.page.locator('#name-field').fill('Ana');
        await ana.page.click('#name-ok');
        link = await ana.page.getByRole('link', { name: 'Room link' }).getAttribute('href');
        assert.match(link, new RegExp(`^${server.origin}/#room=[a-z2-9]{20}$`));
        assert.equal(await ana.page.evaluate(() => localStorage.getItem('quillmarsh.name')), 'Ana');
        ben = await openDevice(browser, 'Ben', DESKTOP, { playerName: 'Ben' });
        cy = await openDevice(browser, 'Cy', PHONE, { playerName: 'Cy' });
        await ben.page.goto(link);
        await noticed(ana, 'Ben joined');
        await cy.page.goto(link);
        await noticed(ana, 'Cy joined');
        for (const d of players()) {
            await d.page.waitForFunction(() => document.querySelectorAll('#seats .seat-name').length === 4
                && document.querySelector('#seats [data-seat="3"] .seat-name').textContent === 'Cy');
            assert.deepEqual(await stripNames(d), ['Ana', 'Ben', 'Cy', 'Player 4'], `${d.name}'s strip`);
        }
        assert.equal(await ana.page.locator('#seats [data-yours] .seat-name').textContent(), 'Ana');
        assert.equal(await cy.page.locator('#seats [data-yours] .seat-name').textContent(), 'Cy');
        assert.equal(await ana.page.locator('[data-offered]').getAttribute('aria-label'), '3 players, everyone who joined');
        assert.equal(await label(ben), "Ana's turn");
        assert.equal(await ben.page.locator('#overlay').isVisible(), false, 'no start hint where the device cannot start');
        await shot(ana, 'host-waiting-room-two-guests.png');
    });

    test('a fourth device joins; the host chooses 3 players, and the fourth watches: its keys and taps do nothing', async () => {
        dee = await openDevice(browser, 'Dee', DESKTOP, { playerName: 'Dee' });
        await dee.page.goto(link);
        await noticed(ana, 'Dee joined');
        assert.equal(await ana.page.locator('[data-offered]').getAttribute('aria-label'), '4 players, everyone who joined');
        await allAt(everyone(), 0);
        await ana.page.click('#player-count [data-key="51"]');
        n = 1;
        await allAt(everyone(), 1);
        await noticed(dee, 'You are watching: this game has 3 players');
        for (const d of everyone()) {
            await d.page.waitForFunction(() => document.querySelectorAll('#seats .seat').length === 3);
            assert.deepEqual(await stripNames(d), ['Ana', 'Ben', 'Cy'], `${d.name}'s strip`);
        }
        assert.equal(await dee.page.locator('#overlay').isVisible(), false, 'a watcher has no start hint');
        assert.match(await roomOf(dee), /^taken taken taken free at 1$/);
        // The host answers the instructions; then at each key wait the watcher
        // tries every way to answer, and the room's game does not move.
        await play(everyone(), async () => n >= 4);
        for (let i = 0; i < 3; ++i) {
            assert.equal(await dee.page.locator('#any-key').isDisabled(), true);
            await dee.page.keyboard.press('Space');
            await dee.page.click('#screen');
            await dee.page.click('#any-key', { force: true });
        }
        await ben.page.waitForTimeout(500);  // what the watcher sent has been refused by now, if sent
        await allAt(everyone(), n);
        assert.equal(await turnOf() >= 1, true);
    });

    test('a guest waits for another\'s turn with the strip; the watcher leaves, and everyone is told', async () => {
        await play(everyone(), async () => (await turnOf()) === 2);
        assert.equal(await label(cy), "Ben's turn");
        assert.equal(await cy.page.locator('#seats [data-turn] .seat-name').textContent(), 'Ben');
        assert.equal(await ben.page.locator('#turn-cue').isVisible(), true, 'Ben sees Your turn');
        assert.equal(await ben.page.locator('#turn-news').textContent(), 'Your turn');
        assert.equal(await cy.page.locator('#turn-news').textContent(), "Ben's turn");
        await shot(cy, 'guest-waiting-for-another-with-strip.png');
        await dee.page.click('#leave-room');
        await dee.page.waitForFunction(() => location.hash === '' && document.body?.dataset.keyWait === 'title');
        await noticed(ana, 'Dee left');
        await dee.context.close();
    });

    test('a player changes its name, markup and all: every strip shows it as text', async () => {
        await cy.page.click('#room-name');
        assert.equal(await cy.page.locator('#name-field').inputValue(), 'Cy');
        await cy.page.locator('#name-field').fill('x'.repeat(21));
        await cy.page.click('#name-ok');
        assert.equal(await cy.page.locator('#name-problem').textContent(), 'A name is at most 20 characters.');
        await cy.page.locator('#name-field').fill('  <i>Cy</i>  ');
        await cy.page.keyboard.press('Enter');
        for (const d of players()) {
            await d.page.waitForFunction(() => document.querySelector('#seats [data-seat="3"] .seat-name')?.textContent === '<i>Cy</i>');
            assert.equal(await d.page.locator('#seats i').count(), 0, 'shown as text, never as markup');
        }
        assert.equal(await cy.page.evaluate(() => localStorage.getItem('quillmarsh.name')), '<i>Cy</i>', 'kept for the next room');
    });

    test('the host\'s tab closed at its turn: its rights pass on, and a friend plays for its seat', { timeout: 180000 }, async () => {
        await play(players(), async () => (await turnOf()) === 1);
        const saved = await ana.context.storageState();
        await ana.context.close();
        const others = [ben, cy];
        // Ana's seat says it is connecting; too early for anyone to play for
        // her. 30 s on, she is away.
        await ben.page.waitForFunction(() => document.querySelector('#seats [data-seat="1"]').dataset.state === 'gone');
        assert.equal(await ben.page.locator('#play-for').isVisible(), false);
        assert.equal(await cy.page.locator('#play-for').isVisible(), false);
        await noticed(ben, 'Ana is away', 45000);
        assert.equal(await ben.page.locator('#seats [data-seat="1"]').getAttribute('data-state'), 'away');
        await ben.page.waitForFunction(() => !document.getElementById('quit').disabled, null, { timeout: 10000 });
        assert.equal(await ben.page.locator('#seats [data-seat="2"] .seat-tags').textContent(), 'you · host · here',
            'the host\'s rights passed to Ben, the next connected seat');
        assert.equal(await cy.page.locator('#play-for').textContent(), 'Play for Ana');
        await ben.page.click('#play-for');
        await noticed(cy, 'Ben plays for Ana');
        assert.match(await cy.page.locator('#seats [data-seat="1"] .seat-tags').textContent(), /Ben plays/);
        // Ben answers Ana's key waits now, and the game goes on.
        const start = n;
        await play(others, async () => n >= start + 6);
        ana.saved = saved;
    });

    test('the host comes back to its seat at its next key wait', { timeout: 120000 }, async () => {
        ana = await openDevice(browser, 'Ana', PHONE, { storageState: ana.saved });
        await ana.page.goto(link);
        await noticed(ben, 'Ana is back');
        const back = n;
        await allAt(players(), n);
        await assertSameScreens(players(), n);
        // Ben may still answer the key wait Ana came back at; from the next
        // one on, Ana answers her own seat.
        await play(players(), async () => n > back);
        await play(players(), async () => (await turnOf()) === 1);
        assert.equal(await whoAnswers(players(), n), ana, 'Ana answers her own seat again');
        assert.doesNotMatch(await ben.page.locator('#seats [data-seat="1"] .seat-tags').textContent(), /plays/);
    });

    test('to the farewell: every device shows the winner, with Rematch and Leave the room', { timeout: 300000 }, async () => {
        assert.equal(await play(players()), true, 'the last key answered the win');
        await Promise.all(players().map((d) => d.page.waitForFunction(() =>
            document.body?.dataset.state === 'ended' && !document.getElementById('rematch').hidden, null, { timeout: 30000 })));
        const winners = await Promise.all(players().map((d) => d.page.locator('#results-text').textContent()));
        assert.equal(new Set(winners).size, 1, `the same winner everywhere: ${winners}`);
        assert.match(winners[0], /^(Ana|Ben|<i>Cy<\/i>) wins$/);
        for (const d of players()) {
            assert.equal(await d.page.locator('#leave-room').isVisible(), true);
            assert.equal(await d.page.locator('#results .chip').isVisible(), true);
        }
        await shot(cy, 'results-with-rematch.png');
    });

    test('a Rematch, once the host\'s rights holder accepts, moves every device to the next game\'s first roll', { timeout: 120000 }, async () => {
        await cy.page.click('#rematch');
        await noticed(ben, '<i>Cy</i> asks for a rematch');
        assert.equal(await cy.page.locator('#rematch').isDisabled(), true, 'asked once');
        await ben.page.click('#rematch');
        n = 0;
        await allAt(players(), 0);
        await assertSameScreens(players(), 0);
        assert.deepEqual(await stripNames(ana), ['Ana', 'Ben', '<i>Cy</i>', 'Player 4'], 'the same seats');
        await ben.page.click('#player-count [data-key="51"]');
        n = 1;
        await play(players(), async () => n >= 2);
        await allAt(players(), 2);
        for (const d of players()) assert.equal((await localWait(d)).kind, 'roll', `${d.name} at the first roll`);
        await assertSameScreens(players(), 2);
        assert.deepEqual(players().flatMap((d) => d.problems), []);
    });
});
