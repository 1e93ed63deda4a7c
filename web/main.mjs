// The page around the game: it gives the WebAssembly program its display,
// keyboard, clock, speaker and standard output (the `quill` object its
// backend calls), and runs the start overlay, the buttons and the ending.
import createQuillmarsh from './quillmarsh.js';
import { GameClock, Waiter } from './clock.mjs';
import { isFullScreenToggle, keepFromBrowser, keyCodes } from './keys.mjs';
import { Speaker } from './speaker.mjs';
import { LineMirror, TextScreen } from './terminal.mjs';

const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const stage = $('stage');
const textScreen = $('text-screen');
const overlayText = $('overlay-text');
const liveStatus = $('status');

const clock = new GameClock();
const waiter = new Waiter(clock);
const speaker = new Speaker();
const screenText = new TextScreen();
const mirror = new LineMirror((line) => { liveStatus.textContent = line; });
const keys = [];
let context2d = null;
let firstFrame = true;

// loading -> ready (overlay up, game on its title) -> playing -> ended;
// ended comes straight from loading when the game cannot start, failed
// when the program itself cannot be loaded.
const state = () => document.body.dataset.state;
const setState = (s) => { document.body.dataset.state = s; };

function showTextScreen() {
    canvas.hidden = true;
    textScreen.hidden = false;
    textScreen.textContent = screenText.text();
}

const quill = {
    openDisplay() {
        context2d = canvas.getContext('2d', { alpha: false });
        if (!context2d) showTextScreen();
        return context2d !== null;
    },
    closeDisplay() {
        screenText.clear();
        showTextScreen();
    },
    present(rgba, width, height) {
        const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length);
        context2d.putImageData(new ImageData(pixels, width, height), 0, 0);
        if (firstFrame) performance.mark('quillmarsh:first-frame');
        firstFrame = false;
    },
    // data-wait tells what the game waits for: a key, or the time.
    async wait(deadlineMs) {
        document.body.dataset.wait = Number.isFinite(deadlineMs) ? 'time' : 'key';
        await waiter.wait(deadlineMs);
        delete document.body.dataset.wait;
    },
    takeKey: () => (keys.length ? keys.shift() : -1),
    speaker,  // the backend asks its clock and hands it each change's time
    monotonicMs: () => clock.now(),
    write(bytes) {
        screenText.write(bytes);
        mirror.write(bytes);
        if (!textScreen.hidden) textScreen.textContent = screenText.text();
    },
    end(status) {
        mirror.flush();
        speaker.finish();  // the last tune plays to its end
        setState('ended');
        document.body.dataset.exitStatus = String(status);
        if (status === 0) {
            $('play-again').hidden = false;
            $('play-again').focus();
        }
    },
};

function start() {
    setState('playing');
    speaker.start();
    canvas.focus();
}

function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else stage.requestFullscreen?.().catch(() => {});
}

function gameHasFocus() {
    return document.activeElement === canvas || document.activeElement === document.body;
}

function onKeyDown(event) {
    if (state() === 'ready') {
        if (!event.ctrlKey && !event.metaKey && !event.altKey) {
            event.preventDefault();
            start();
        }
        return;
    }
    if (state() !== 'playing' || !gameHasFocus()) return;
    if (isFullScreenToggle(event)) {
        event.preventDefault();
        toggleFullScreen();
        return;
    }
    const codes = keyCodes(event);
    if (keepFromBrowser(event, codes)) event.preventDefault();
    if (codes === null) return;
    keys.push(...codes);
    waiter.wake();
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
    window.addEventListener('keydown', onKeyDown);
    document.addEventListener('visibilitychange', onVisibilityChange);
    $('overlay').addEventListener('click', () => { if (state() === 'ready') start(); });
    $('full-screen').addEventListener('click', () => { toggleFullScreen(); canvas.focus(); });
    $('mute').addEventListener('click', (event) => {
        const muted = event.currentTarget.getAttribute('aria-pressed') !== 'true';
        event.currentTarget.setAttribute('aria-pressed', String(muted));
        speaker.setMuted(muted);
        if (state() === 'playing') canvas.focus();
    });
    $('play-again').addEventListener('click', () => location.reload());
    document.addEventListener('fullscreenchange', () => { if (state() === 'playing') canvas.focus(); });
}

// exit() ends the program by unwinding it: the async call of main rejects
// with the exit status, which is the normal end here.
async function run() {
    let program;
    try {
        program = await createQuillmarsh({ quill });
    } catch (error) {
        setState('failed');
        overlayText.textContent = `The game could not be loaded: ${error.message ?? error}`;
        throw error;
    }
    let ended;
    try {
        ended = program.ccall('main', 'number', [], [], { async: true });
    } catch (error) {
        ended = Promise.reject(error);  // it ended before its first wait
    }
    if (state() === 'loading') {
        setState('ready');
        overlayText.textContent = 'Click or press a key to start';
    }
    try {
        await ended;
    } catch (error) {
        if (error?.name !== 'ExitStatus') throw error;
    }
}

wirePage();
run();
