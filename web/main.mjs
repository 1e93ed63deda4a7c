// The page around the game: it gives the WebAssembly program its display,
// keyboard, clock, speaker and standard output (the `quill` object its
// backend calls), and runs the start hint, the touch and page controls, full
// screen and the ending. Keys and clicks count from the moment this script
// runs; the program is fetched meanwhile.
import { GameClock, Waiter } from './clock.mjs';
import { isFullScreenToggle, keyCodes } from './keys.mjs';
import { PictureLayout } from './layout.mjs';
import { anyKeyLabel, Prompts } from './prompts.mjs';
import { SoundSettings } from './settings.mjs';
import { Speaker } from './speaker.mjs';
import { LineMirror, TextScreen } from './terminal.mjs';

const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const stage = $('stage');
const textScreen = $('text-screen');
const overlay = $('overlay');
const liveStatus = $('status');
const quitAsk = $('quit-ask');

const clock = new GameClock();
const waiter = new Waiter(clock);
const speaker = new Speaker();
const sound = new SoundSettings();
const layout = new PictureLayout(canvas, $('picture'));
const loading = import('./quillmarsh.js');

// One game's page-side state; Play again starts a fresh one.
let game = null;
function newGame() {
    const screenText = new TextScreen();
    return {
        screenText,
        mirror: new LineMirror((line) => announce(line)),
        prompts: new Prompts(),
        queue: [],      // keys not yet handed over, each its one or two codes
        handing: [],    // the codes of the key handed at the current key wait
        message: '',    // the status line's last message
        spokenScreen: null,
    };
}
game = newGame();
let started = false;  // the first gesture came: sound may start

// loading -> ready (game on its title) -> playing (after the first gesture)
// -> ended; ended comes straight from loading when the game cannot start,
// failed when the program itself cannot be loaded.
const state = () => document.body.dataset.state;
const setState = (s) => { document.body.dataset.state = s; };

function announce(line) {
    game.message = line;
    liveStatus.textContent = line;
}

function showTextScreen() {
    canvas.hidden = true;
    textScreen.hidden = false;
    textScreen.textContent = game.screenText.text();
}

// Hands the next typed-ahead key to the game: true if there was one.
function handOver() {
    if (game.handing.length || !game.queue.length) return false;
    game.handing = game.queue.shift();
    game.prompts.answered(game.handing);
    return true;
}

const quill = {
    openDisplay() {
        canvas.hidden = false;
        textScreen.hidden = true;
        const open = layout.open();
        if (!open) showTextScreen();
        return open;
    },
    closeDisplay() {
        game.screenText.clear();
        showTextScreen();
    },
    present(rgba, width, height) {
        const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length);
        layout.present(new ImageData(pixels, width, height));
        if (!performance.getEntriesByName('quillmarsh:first-frame').length) {
            performance.mark('quillmarsh:first-frame');
        }
    },
    // data-wait tells what the game waits for: a key, or the time. A key
    // wait takes one typed-ahead key at once if there is one.
    async wait(deadlineMs) {
        const forKey = !Number.isFinite(deadlineMs);
        if (forKey && handOver()) return;
        document.body.dataset.wait = forKey ? 'key' : 'time';
        if (forKey) showPrompt();
        await waiter.wait(deadlineMs);
        delete document.body.dataset.wait;
        if (forKey) handOver();
        showControls();
    },
    takeKey: () => (game.handing.length ? game.handing.shift() : -1),
    // The program names each key wait before it reads its keys: its kind
    // ('title', 'instructions', 'roll', 'move', 'draw_card', 'card',
    // 'shortcut', 'win'), the player and its number (0 for the title).
    keyWaitBegins(wait) {
        game.keyWait = wait;
        document.body.dataset.keyWait = wait.kind;
    },
    speaker,  // the backend asks its clock and hands it each change's time
    monotonicMs: () => clock.now(),
    write(bytes) {
        game.screenText.write(bytes);
        game.mirror.write(bytes);
        if (!textScreen.hidden) textScreen.textContent = game.screenText.text();
    },
    end(status) {
        game.mirror.flush();
        overlay.hidden = true;
        speaker.finish();  // the last tune plays to its end
        setState('ended');
        document.body.dataset.exitStatus = String(status);
        showControls();
        if (status === 0) $('play-again').focus();
    },
};

// At a key wait: the opening screens' question or prompt for screen
// readers, and the controls for this screen.
function showPrompt() {
    const spoken = game.prompts.spoken();
    if (spoken && game.spokenScreen !== game.prompts.screen) {
        game.spokenScreen = game.prompts.screen;
        announce(spoken);
    }
    showControls();
}

function showControls() {
    const screen = game.prompts.screen;
    const running = state() === 'ready' || state() === 'playing' || state() === 'loading';
    $('player-count').hidden = !running || screen !== 'title';
    $('any-key').hidden = !running || screen === 'title';
    const label = anyKeyLabel(screen, game.message);
    if ($('any-key').textContent !== label) $('any-key').textContent = label;
    $('play-again').hidden = !(state() === 'ended' && document.body.dataset.exitStatus === '0');
    $('quit').disabled = !running || screen !== 'board';
}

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
    game.queue.push(codes);
    waiter.wake();
}

// Keys a focused page control answers itself: Space and Enter press a
// button, the volume slider moves with the arrows and paging keys. Every
// other key is the game's wherever the focus is.
const SLIDER_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);
function ownedByControl(event) {
    const focused = document.activeElement;
    if (focused?.tagName === 'BUTTON') return event.key === ' ' || event.key === 'Enter';
    if (focused?.type === 'range') return SLIDER_KEYS.has(event.key);
    return false;
}

function onKeyDown(event) {
    if (quitAsk.open) return;  // the question's own buttons and Escape
    if (isFullScreenToggle(event)) {
        event.preventDefault();
        if (!event.repeat) toggleFullScreen();  // held down, it switches once
        return;
    }
    if (ownedByControl(event)) return;
    const codes = keyCodes(event);
    if (codes === null) return;  // the browser's: Tab, F5, F11, F12, Ctrl and Meta
    event.preventDefault();
    sendKey(codes);
}

// Full screen takes the whole stage, picture and controls; where an element
// cannot go full screen (Safari on phones) the stage fills the window.
function isFull() {
    return document.fullscreenElement === stage || document.body.classList.contains('filled');
}

function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.body.classList.contains('filled')) document.body.classList.remove('filled');
    else if (document.fullscreenEnabled && stage.requestFullscreen) stage.requestFullscreen().catch(fillWindow);
    else fillWindow();
    showFullScreen();
}

function fillWindow() {
    document.body.classList.add('filled');
    showFullScreen();
}

function showFullScreen() {
    $('full-screen').setAttribute('aria-pressed', String(isFull()));
}

// After a page control is used the game has the keyboard again.
function giveBackKeyboard() {
    if (!canvas.hidden) canvas.focus({ preventScroll: true });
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
        if (game.prompts.screen !== 'title' && state() === 'playing' && started) sendKey([32]);
        gesture();
        giveBackKeyboard();
    });
    $('quit').addEventListener('click', () => quitAsk.showModal());
    $('quit-yes').addEventListener('click', () => {
        quitAsk.close();
        sendKey([113]);  // q
    });
    $('quit-no').addEventListener('click', () => quitAsk.close());
    quitAsk.addEventListener('close', giveBackKeyboard);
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
        game = newGame();
        run();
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
    applySound();
    showControls();
}

// The program compiled once for every game of this page: Play again runs the
// same build as the glue this page loaded, even after a new build has been
// installed in the meantime.
let wasm = null;
async function compileProgram() {
    const response = await fetch('quillmarsh.wasm', { credentials: 'same-origin' });
    if (!response.ok) throw new Error(`quillmarsh.wasm: HTTP ${response.status}`);
    if (response.headers.get('content-type')?.startsWith('application/wasm')) {
        return WebAssembly.compileStreaming(response);
    }
    return WebAssembly.compile(await response.arrayBuffer());  // a host with another type
}

// The program's own instantiation, from the compiled module.
function instantiateFrom(compiled) {
    return (imports, receive) => {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
        return {};  // the exports arrive through receive
    };
}

// Runs one game in a fresh instance of the program: fresh memory and static
// state, the same page, clock and speaker. exit() ends the program by
// unwinding it: the async call of main rejects with the exit status, which
// is the normal end here.
async function run() {
    liveStatus.textContent = '';
    delete document.body.dataset.exitStatus;
    setState(started ? 'playing' : 'loading');
    showControls();
    let program;
    try {
        const { default: createQuillmarsh } = await loading;
        const compiled = await (wasm ??= compileProgram());
        program = await createQuillmarsh({ quill, instantiateWasm: instantiateFrom(compiled) });
    } catch (error) {
        setState('failed');
        overlay.hidden = false;
        overlay.textContent = `The game could not be loaded: ${error.message ?? error}`;
        throw error;
    }
    let ended;
    try {
        ended = program.ccall('main', 'number', [], [], { async: true });
    } catch (error) {
        ended = Promise.reject(error);  // it ended before its first wait
    }
    if (state() === 'loading') {
        setState(started ? 'playing' : 'ready');
        overlay.textContent = 'Click or press a key to start';
    }
    showControls();
    try {
        await ended;
    } catch (error) {
        if (error?.name !== 'ExitStatus') throw error;
    }
}

// Installable and offline: the service worker keeps the game's files.
function registerServiceWorker() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    navigator.serviceWorker.register('sw.js').catch(() => {});
}

wirePage();
run();
window.addEventListener('load', registerServiceWorker, { once: true });
