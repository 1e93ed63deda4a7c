// The page around the game: it makes the parts (the seam the program calls,
// the clock, the speaker, the display, the controls) and wires them to the
// page's elements and events. Keys and clicks count from the moment this
// script runs; the program is fetched meanwhile.
//
//   seam.mjs        the object the program calls, one method per call
//   keyqueue.mjs    keys typed ahead, handed over one per key wait
//   prompts.mjs     the controls at each kind of key wait; quitask.mjs
//   kinds.mjs       the kinds' table, written by the build from game/key_waits.h
//   program.mjs     loading and starting the WebAssembly program
//   display.mjs     canvas and text screen; layout.mjs, scale.mjs: their size
//   keys.mjs        browser keys to PC key codes; gamepad.mjs: controllers
//   fullscreen.mjs
//   journal.mjs     every game kept in the site's storage: resume, watch
//   game_controls.mjs, share.mjs: New game, Share this game, Stop
//   clock.mjs, speaker.mjs, settings.mjs, terminal.mjs
//   rooms.mjs, roompanel.mjs, room_controls.mjs, player_name.mjs   online
//                   rooms: the room's socket, its seats and link, its
//                   controls, the player's name
//   links.mjs       a #room= or #replay= link pasted into an open tab
import { GameClock, Waiter } from './clock.mjs';
import { PageDisplay } from './display.mjs';
import { FullScreen } from './fullscreen.mjs';
import { gameControlsFor, wireGameControls } from './game_controls.mjs';
import { GamepadPoller, meaning } from './gamepad.mjs';
import { Journal } from './journal.mjs';
import { KeyQueue } from './keyqueue.mjs';
import { isFullScreenToggle, keyCodes, ownedByControl } from './keys.mjs';
import { PictureLayout } from './layout.mjs';
import { loadProgram, startMain } from './program.mjs';
import { KINDS, QUIT_BUTTON } from './kinds.mjs';
import { controlsFor, kindNamed, padLabel, startHint } from './prompts.mjs';
import { Question, answerByPad } from './quitask.mjs';
import { LinkFollower, linkIn } from './links.mjs';
import { NameQuestion, PlayerName } from './player_name.mjs';
import { roomControls, turnNews } from './room_controls.mjs';
import { noticeText, RoomPanel } from './roompanel.mjs';
import { CatchUp, goneNote, OnlineRoom, roomsHere } from './rooms.mjs';
import { createSeam } from './seam.mjs';
import { SoundSettings } from './settings.mjs';
import { Speaker } from './speaker.mjs';
import { LineMirror, TextScreen } from './terminal.mjs';

const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const overlay = $('overlay');
const liveStatus = $('status');
const quitAsk = $('quit-ask');
const question = new Question(quitAsk, {
    end: $('quit-yes'),
    keep: $('quit-no'),
    onEnd: () => (online ? online.quit() : sendKey([113])),  // q; online, the host ends the room's game
    giveBackKeyboard,
});

const clock = new GameClock();
const waiter = new Waiter(clock);
const speaker = new Speaker();
const sound = new SoundSettings();
const fullScreen = new FullScreen($('stage'));
const journal = new Journal({
    onUnkept: () => gameControls.note('This browser keeps no storage for the game: it plays on, '
        + 'but cannot come back after the page is closed.'),
    onRefused: recordRefused,
});
const watching = () => journal.wanted.mode === 'watch';
// A room's game is the room's: nothing of it is kept here to resume, and
// a page opened on a room's link plays the room, not a kept game.
const roomRecords = {
    toPlay: () => (online ? { mode: 'new', text: '' } : journal.toPlay()),
    keep: (...record) => { if (!online) journal.keep(...record); },
    keysChanged: (keys) => { if (!online) journal.keysChanged(keys); },
    refused: (message) => journal.refused(message),
    stopRequested: () => journal.stopRequested(),
};
const display = new PageDisplay({
    canvas,
    textScreen: $('text-screen'),
    layout: new PictureLayout(canvas, $('picture')),
    onFirstFrame: () => performance.mark('quillmarsh:first-frame'),
});

// An online room this page plays in (rooms.mjs), or null: then every key
// is this device's. Online, a key goes to the room, and the game takes the
// keys the room sends back, in order.
let online = null;
let roomsAvailable = false;  // this host has rooms: "Play online" is offered
const catchUp = new CatchUp(clock, () => online !== null && !game.keys.empty);
const playerName = new PlayerName();
const nameQuestion = new NameQuestion($('name-ask'), {
    field: $('name-field'), ok: $('name-ok'), keep: $('name-keep'), problem: $('name-problem'), giveBackKeyboard,
});
const leaveQuestion = new Question($('leave-ask'), {
    end: $('leave-yes'), keep: $('leave-no'), onEnd: () => online?.leave(), giveBackKeyboard,
});
const roomPanel = new RoomPanel({
    $,
    onCreate: () => goOnline(null),
    onName: () => askName(() => online?.rename(playerName.name)),
    // At the end of a game nothing is lost by leaving: no question then.
    askLeave: () => (online?.ended || online?.watching ? online.leave() : leaveQuestion.ask()),
});

// One game's page-side state and the seam its program calls; Play again
// starts a fresh one.
let game = null;
function newGame() {
    game = {
        keys: new KeyQueue((keys) => roomRecords.keysChanged(keys)),
        mirror: new LineMirror(announce),
        wait: { kind: 'none', player: 0, number: -1, prompt: null },
    };
    display.terminal = new TextScreen();
    return createSeam({
        display, keys: game.keys, waiter: catchUp.waiter(waiter), clock, speaker: catchUp.speaker(speaker),
        output: { write: (bytes) => { display.write(bytes); game.mirror.write(bytes); } },
        page: { keyWait, waiting, ended },
        records: roomRecords,
        wall: { ms: () => (online?.seed != null ? online.seed * 1000 : Date.now()) },
    });
}
let started = false;  // the first gesture came: sound may start

// loading -> ready (game on its title) -> playing (after the first gesture)
// -> ended; ended comes straight from loading when the game cannot start,
// failed when the program itself cannot be loaded.
const state = () => document.body.dataset.state;
const setState = (s) => { document.body.dataset.state = s; };

// Screen readers hear the status line's messages and the opening screens'
// prompts.
function announce(line) {
    liveStatus.textContent = line;
}

// ---- what the program tells the page -------------------------------------------

// data-key-wait names the kind of key wait the game is in, and
// data-key-wait-number counts them. A game resumed stands where it was
// kept at its first key wait: its message is said as it was before (its
// fast-forward wrote no output), and the keys it had not kept go first.
function keyWait(wait) {
    const keys = game.wait.number < 0 ? journal.resumed() : null;
    game.resumed ||= keys !== null;
    game.wait = wait;
    document.body.dataset.keyWait = wait.kind;
    document.body.dataset.keyWaitNumber = String(wait.number);
    if (wait.prompt) announce(wait.prompt);
    else if (keys && wait.message) announce(wait.message);
    if (keys) game.keys.restore(keys);
    showControls();
}

// data-wait tells what the program sleeps for: a key, or the time.
function waiting(what) {
    if (what) document.body.dataset.wait = what;
    else delete document.body.dataset.wait;
    showControls();
}

function ended(status) {
    game.mirror.flush();
    overlay.hidden = true;
    speaker.finish();  // the last tune plays to its end
    setState('ended');
    document.body.dataset.exitStatus = String(status);
    showControls();
    if (status === 0) $('play-again').focus();
}

// The row of the kinds' table for the key wait the game is in.
const waitKind = () => kindNamed(KINDS, game.wait.kind);

// Each control that types a key shows the controller button that types it
// here (data-pad), and Quit its button.
function showPadLabels(kind) {
    for (const button of document.querySelectorAll('#controls button[data-key]')) {
        const label = padLabel(kind, Number(button.dataset.key));
        if (label) button.dataset.pad = label;
        else delete button.dataset.pad;
    }
    $('quit').dataset.pad = QUIT_BUTTON;
}

function showControls() {
    const kind = waitKind();
    const shown = controlsFor(kind, state(), document.body.dataset.exitStatus);
    showPadLabels(kind);
    const inRoom = online !== null && !online.gone;
    const room = online ? roomControls(online, shown, { localWait: game.wait.number, ended: state() === 'ended' }) : null;
    const mine = !room || room.mine;
    $('player-count').hidden = !(room ? room.playerCount : shown.playerCount);
    $('any-key').hidden = !(room ? room.anyKey : shown.anyKey);
    $('any-key').disabled = !mine;
    const label = room ? room.label : shown.anyKeyLabel;
    if ($('any-key').textContent !== label) $('any-key').textContent = label;
    $('play-again').hidden = !shown.playAgain || watching() || online !== null;
    $('quit').disabled = !shown.quit || (online !== null && !online.host);
    const running = state() === 'ready' || state() === 'playing';
    const whole = gameControlsFor({ watching: watching(), running, link: journal.link });
    $('share').hidden = !whole.share || online !== null;  // a room's game is shared by its link
    $('stop').hidden = !whole.stop;
    $('new-game').hidden = inRoom;  // a room ends by the host's Quit, or by leaving it
    $('controls').classList.toggle('watching', watching());
    showRoom(room, shown);
}

// The room's own parts: its strip, the cue, Play for, the count offered,
// the end's winner and Rematch, and what a screen reader hears.
function showRoom(room, shown) {
    const offerOnline = shown.playerCount && !online && roomsAvailable && !watching();
    const turnPlayer = online && !online.ended ? online.wait?.player ?? -1 : -1;  // none once it ends
    roomPanel.show(online, { offerOnline, turnPlayer });
    $('turn-cue').hidden = !room?.cue;
    $('any-key').classList.toggle('paired', Boolean(room?.cue || room?.playFor));
    $('play-for').hidden = !room?.playFor;
    if (room?.playFor) {
        $('play-for').dataset.seat = String(room.playFor.seat);
        if ($('play-for').textContent !== room.playFor.label) $('play-for').textContent = room.playFor.label;
    }
    for (const button of $('player-count').querySelectorAll('button')) {
        const offered = room?.offered === Number(button.dataset.key) - 48;
        button.toggleAttribute('data-offered', offered);
        button.setAttribute('aria-label', `${Number(button.dataset.key) - 48} players${offered ? ', everyone who joined' : ''}`);
    }
    $('rematch').hidden = !room?.rematch;
    $('rematch').disabled = Boolean(room?.rematch?.disabled);
    $('results').hidden = !room?.results;
    if (room?.results) {
        $('results-text').textContent = room.results.text;
        $('results-colour').textContent = room.results.colour ? `, ${room.results.colour}` : '';
        $('results').dataset.seat = String(room.results.seat);
    }
    if (online && state() === 'ready' && !started) overlay.hidden = !room.hint;  // the start hint is the host's
    const news = online ? turnNews(online) : '';
    if (news && news !== $('turn-news').textContent) $('turn-news').textContent = news;
    if (online) {
        const seats = online.seats.map((seat) => (!seat ? 'free' : seat.yours ? 'you' : 'taken'));
        document.body.dataset.room = `${seats.join(' ')} at ${online.wait?.wait ?? -1}`;
        document.body.dataset.roomPlayer = String(online.wait?.player ?? -1);
    }
}

// The player's name, asked once (then kept), and again when changed; then()
// once it is settled.
function askName(then) {
    nameQuestion.ask(playerName.name, (name) => {
        if (name !== null || !playerName.asked) playerName.set(name ?? playerName.name);
        then();
    });
}

// Plays in a room: a new one (code null) made by this device, or the one a
// link names. The page is the room's from now on; it connects once the
// player's name is settled.
function goOnline(code) {
    online = new OnlineRoom({ pageUrl: location.href, name: () => playerName.name }).on({
        onKey: (codes) => { game.keys.push(codes); waiter.wake(); },
        onWait: showControls,
        onSeats: () => {
            if (online.code && location.hash !== `#room=${online.code}`) history.replaceState(null, '', online.link);
            showControls();
        },
        onNotice: (notice) => roomPanel.say(noticeText(notice, online.seats)),
        onRefused: (reason) => roomPanel.say(reason),
        onStatus: (text) => { roomPanel.status(text); showControls(); },
        onEnded: showControls,
        onGame: () => {
            // A rematch: the next game from its title, on every device at once.
            if (state() !== 'ended') location.reload();
            else run(newGame());
        },
        onGone: ({ code, reason }) => {
            // Left: this page is a page of its own again, at the title.
            if (reason === 'left the room') location.replace(location.pathname + location.search);
            else if (online.keysHeard === 0 && state() !== 'ended') leaveRoom(goneNote(code, reason));
            else roomPanel.gone(code, reason);
            showControls();
        },
    });
    online.watchNetwork(window);
    const connect = () => (code ? online.enter(code) : online.create());
    if (playerName.asked) connect();
    else askName(connect);
    showControls();
}

// A room link that leads nowhere (a room ended or never made): the page is
// a page of its own again, at its title, saying why.
function leaveRoom(why) {
    online = null;
    history.replaceState(null, '', location.pathname + location.search);
    gameControls.note(why);
    if (!started) {
        overlay.hidden = false;
        overlay.textContent = startHint(matchMedia('(pointer: coarse)').matches);
    }
    roomsHere(location.href).then((here) => { roomsAvailable = here; showControls(); });
}

// ---- keys, clicks and taps ---------------------------------------------------------

// The first key, click or tap starts the sound (browsers allow audio only
// from a gesture) and takes the start hint away; it is a key for the game
// all the same.
function gesture() {
    if (started) return;
    started = true;
    speaker.start();
    if (state() === 'ready') setState('playing');
    overlay.hidden = true;
}

function sendKey(codes) {
    gesture();
    if (state() === 'ended' || state() === 'failed') return;
    if (online) {
        online.answer(game.wait.number, codes);  // heard back from the room, or refused
        return;
    }
    game.keys.push(codes);
    waiter.wake();
}

// A game watched again takes no keys: q, Q and Esc stop it.
function stopWatching() {
    journal.stop = true;
    waiter.wake();
}

// The page's question open now (Quit's or New game's), or null: while one
// is open the keyboard and the controllers answer it, and no key reaches
// the game.
const openQuestion = () => document.querySelector('dialog[open]');

function onKeyDown(event) {
    if (openQuestion()) return;  // the questions' own buttons and Escape
    if (watching() && !isFullScreenToggle(event)) {
        if (['q', 'Q', 'Escape'].includes(event.key)) stopWatching();
        gesture();
        return;
    }
    if (isFullScreenToggle(event)) {
        event.preventDefault();
        if (!event.repeat) toggleFullScreen();  // held down, it switches once
        return;
    }
    if (ownedByControl(event, document.activeElement)) return;
    const codes = keyCodes(event);
    if (codes === null) return;  // the browser's: Tab, F5, F11, F12, Ctrl and Meta
    event.preventDefault();
    sendKey(codes);
}

// A controller's button: what it means at this key wait, or in the
// question that is open.
function onPadButton(button) {
    const asking = openQuestion();
    const action = meaning(button, waitKind(), QUIT_BUTTON, asking !== null);
    if (asking) {
        if (action) answerByPad(asking, action.answer);
    } else if (action === 'quit') {
        if (!$('quit').disabled) question.ask();
    } else if (action) sendKey(action.key);
}

function toggleFullScreen() {
    fullScreen.toggle();
    showFullScreen();
}

// data-full-screen: on, off, or changing while the browser's change is
// under way.
function showFullScreen() {
    $('full-screen').setAttribute('aria-pressed', String(fullScreen.full));
    document.body.dataset.fullScreen = fullScreen.changing ? 'changing' : (fullScreen.full ? 'on' : 'off');
}
fullScreen.onChange = showFullScreen;

// After a page control is used the game has the keyboard again.
function giveBackKeyboard() {
    if (display.showsPicture) canvas.focus({ preventScroll: true });
}

function applySound() {
    $('mute').setAttribute('aria-pressed', String(sound.muted));
    $('volume').value = String(Math.round(sound.volume * 100));
    speaker.setMuted(sound.muted);
    speaker.setVolume(sound.volume);
}

function wireControls() {
    for (const button of document.querySelectorAll('button[data-key]')) {
        button.addEventListener('click', () => {
            sendKey([Number(button.dataset.key)]);
            giveBackKeyboard();
        });
    }
    $('picture').addEventListener('click', () => {
        if (game.wait.kind !== 'title' && state() === 'playing' && started && !watching()) sendKey([32]);
        gesture();
        giveBackKeyboard();
    });
    // The questions give the game the keyboard as they close (quitask.mjs),
    // and so does Share: a Space-only player would press it again and again.
    $('quit').addEventListener('click', () => question.ask());
    $('share').addEventListener('click', giveBackKeyboard);
    $('full-screen').addEventListener('click', () => { toggleFullScreen(); giveBackKeyboard(); });
    $('mute').addEventListener('click', () => {
        sound.setMuted(!sound.muted);
        applySound();
        giveBackKeyboard();
    });
    $('volume').addEventListener('input', (event) => {
        sound.setVolume(Number(event.currentTarget.value) / 100);
        applySound();
    });
    $('volume').addEventListener('pointerup', giveBackKeyboard);
    $('play-again').addEventListener('click', () => {
        gesture();
        speaker.resume();  // finished at the end of the last game
        run(newGame());
    });
}

// A hidden tab costs nothing: the clock stops, audio is suspended and the
// wait arms no timer until the tab is shown again.
function onVisibilityChange() {
    if (document.hidden) {
        clock.pause();
        speaker.suspend();
    } else {
        clock.resume();
        if (state() === 'playing') speaker.resume();
    }
    waiter.wake();
}

function wirePage() {
    for (const event of window.quillEarlyEvents?.() ?? []) {
        const button = event.target?.closest?.('button[data-key]');
        if (event.type === 'keydown') onKeyDown(event);
        else if (button) sendKey([Number(button.dataset.key)]);  // a 2, 3 or 4 tapped early
        else gesture();
    }
    window.addEventListener('keydown', onKeyDown);
    document.addEventListener('visibilitychange', onVisibilityChange);
    document.addEventListener('fullscreenchange', () => { showFullScreen(); giveBackKeyboard(); });
    // The first tap or click anywhere counts as the gesture that allows
    // sound (a click, not a pointer going down: a touch only allows it once
    // it ends).
    window.addEventListener('click', gesture, { capture: true });
    wireControls();
    $('play-for').addEventListener('click', () => { online?.playFor(Number($('play-for').dataset.seat)); giveBackKeyboard(); });
    $('rematch').addEventListener('click', () => { gesture(); online?.rematch(); showControls(); });
    applySound();
    showControls();
    // data-pads: controllers connected; the controls then show their buttons.
    new GamepadPoller({
        onPress: onPadButton,
        onPads: (count) => {
            if (count) document.body.dataset.pads = String(count);
            else delete document.body.dataset.pads;
        },
    }).start();
}

// ---- one game ------------------------------------------------------------------------

// Runs one game in a fresh instance of the program: fresh memory and static
// state, the same page, clock and speaker.
async function run(seam) {
    liveStatus.textContent = '';
    delete document.body.dataset.exitStatus;
    setState(started ? 'playing' : 'loading');
    showControls();
    let program;
    try {
        program = await loadProgram(seam);
    } catch (error) {
        setState('failed');
        overlay.hidden = false;
        overlay.textContent = `The game could not be loaded: ${error.message ?? error}`;
        throw error;
    }
    const end = startMain(program);
    if (state() === 'loading') {
        setState(started ? 'playing' : 'ready');
        overlay.textContent = startHint(matchMedia('(pointer: coarse)').matches);
        // A game resumed shows as it was: the first key starts the sound.
        if (game.resumed) overlay.hidden = true;
        // A replay plays by itself: a gesture only lets its sound be heard.
        if (watching()) overlay.textContent = 'A replay: tap or click to hear it';
    }
    showControls();
    await end;
    if (journal.refusal) {  // the record could not be played: a new game
        journal.refusal = null;
        await run(newGame());
    }
}

// A record refused is said at once, and no longer shown as a replay; a
// link refused leaves the address, so that a reload comes back to the game
// played since rather than to the link.
function recordRefused(message) {
    gameControls.note(message);
    document.body.dataset.replay = 'false';
    if (location.hash.startsWith('#replay=')) history.replaceState(null, '', location.pathname + location.search);
}

// Installable and offline: the service worker keeps the game's files.
function registerServiceWorker() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    navigator.serviceWorker.register('sw.js').catch(() => {});
}

const openedHash = location.hash;
const firstGame = newGame();  // keys from the first moment wait in its queue
const gameControls = wireGameControls({
    $, journal, stop: stopWatching, running: () => state() !== 'ended', giveBackKeyboard,
});
const opened = linkIn(location.hash);  // the link this page was opened on
if (opened?.room) goOnline(opened.room);
else if (opened && 'room' in opened) leaveRoom(goneNote(4004));  // #room= with no room's code
else roomsHere(location.href).then((here) => { roomsAvailable = here; showControls(); });
const linkQuestion = new Question($('link-ask'), {
    end: $('link-yes'), keep: $('link-no'), onEnd: () => links.open(), giveBackKeyboard,
});
const links = new LinkFollower({
    ask: () => linkQuestion.ask(),
    unfinished: () => (online ? !online.ended && !online.gone : journal.unfinished && state() !== 'ended' && !watching()),
    playing: () => ({ room: online?.code ?? null, hash: watching() && opened?.replay ? openedHash : null }),
    follow: () => location.reload(),
});
wirePage();
(online ? Promise.resolve() : journal.choose()).then(() => {
    document.body.dataset.replay = String(watching());
    showControls();
    run(firstGame);
});
window.addEventListener('load', registerServiceWorker, { once: true });
