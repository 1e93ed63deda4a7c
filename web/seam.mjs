// The page's half of the seam: the object the program calls, handed to it as
// Module.quill. platform/backends/web/page.cpp lists every call the program
// makes; each is one method here, and these methods are the whole contract
// between the program and the page. One seam serves one game.
//
// parts:
//   display  { open() -> bool, close(), present(rgba, width, height) }
//   keys     a KeyQueue (keyqueue.mjs): the keys typed ahead, and those
//            the journal does not hold yet
//   waiter   a Waiter (clock.mjs) on the game clock `clock`
//   speaker  { clock() -> seconds, lead() -> seconds, change(at, hz, restAt, first) } (speaker.mjs)
//   output   { write(bytes) }: the program's standard output
//   wall     { ms() }: the wall clock time() reads (an online room's seed)
//   page     { keyWait(wait), waiting(what), ended(status) }: what the rest
//            of the page hears of the game
//   records  { toPlay() -> { mode, text }, keep(text, link, finished, keys),
//            refused(message), stopRequested() -> bool } (journal.mjs)
export function createSeam({ display, keys, waiter, clock, speaker, output, page, records,
    wall = { ms: () => Date.now() } }) {
    return {
        // Opens the screen: false when this browser has no 2D canvas (the
        // program then shows the BGI error on its text screen).
        openDisplay: () => display.open(),
        closeDisplay: () => display.close(),
        // A finished screen: width x height RGBA bytes, valid during the call.
        present: (rgba, width, height) => display.present(rgba, width, height),

        // The program blocks: until the game clock reaches deadlineMs, or,
        // when it is Infinity, until a key is there (a key wait). A key wait
        // takes one typed-ahead key at once if there is one. page.waiting
        // hears 'key' or 'time' while the program sleeps, then null.
        async wait(deadlineMs) {
            const forKey = !Number.isFinite(deadlineMs);
            if (forKey && keys.handOver()) return;
            page.waiting(forKey ? 'key' : 'time');
            await waiter.wait(deadlineMs);
            if (forKey) keys.handOver();
            page.waiting(null);
        },
        // The codes of the key handed over at this key wait, one per call; -1
        // when there are no more.
        takeKey: () => keys.take(),
        // A key wait begins: { kind, player, number, prompt, message }. kind is one of
        // 'title', 'instructions', 'roll', 'move', 'draw_card', 'card',
        // 'shortcut', 'win' (game/key_waits.h); player is the player whose
        // turn it is (0 on the opening screens); number counts the key waits
        // from 0 at the title; prompt is what the opening screens ask (null
        // on the board, whose status line says it); message is the game's
        // last message (a game resumed wrote none of it as output).
        keyWaitBegins: (wait) => page.keyWait(wait),

        // The speaker: its clock and its changes (speaker.mjs).
        speaker,
        // The game clock in milliseconds: it stands still while the tab is hidden.
        monotonicMs: () => clock.now(),
        // The wall clock in milliseconds since 1970: randomize seeds from it.
        wallMs: () => wall.ms(),
        // Standard output: the status line's bytes, then the farewell.
        write: (bytes) => output.write(bytes),
        // The program ends with this status; it unwinds right after.
        end: (status) => page.ended(status),

        // Asked once as the program starts: what to play before the game,
        // { mode: 'new' | 'resume' | 'watch', text }: a record's text to
        // resume, a link's part after #replay= to watch.
        recordToPlay: () => records.toPlay(),
        // The journal of the game in play, at each key wait: the record's
        // text and its link form; finished once it ended by q or its win.
        // It holds every key handed over so far; the keys typed ahead are
        // kept beside it.
        keepJournal: (text, link, finished) => {
            keys.kept();
            records.keep(text, link, finished, keys.unkept());
        },
        // The record to play was refused (damaged, cut short, foreign, newer,
        // or one this build plays differently): the program ends next.
        recordRefused: (message) => records.refused(message),
        // Checked after each wait: true once, when the page asks the program
        // to stop (a game watched again).
        stopRequested: () => records.stopRequested(),
    };
}
