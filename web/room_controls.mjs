// What the play controls show in an online room, beside what each kind of
// key wait asks (prompts.mjs): whose turn the large button names where this
// device does not answer, the "Your turn" cue where it does, "Play for" an
// away seat, the count of the devices that joined offered first at the
// host's title, and at the end the winner with Rematch. A pure function of
// the room (rooms.mjs) and the page's own game, so that it is tested alone.
import { shownName } from './player_name.mjs';
import { PIECE_COLOURS } from './roompanel.mjs';
import { seatToPlayFor, turnName, waitingLabel } from './rooms.mjs';

// room: the OnlineRoom; shown: controlsFor's answer for the page's game;
// localWait: the key wait number the page's game is at; ended: the page's
// game has ended (its farewell shows).
export function roomControls(room, shown, { localWait, ended }) {
    const asking = shown.anyKey || shown.playerCount;
    const mine = room.mayAnswer(localWait);
    const player = room.wait?.player ?? 0;
    const out = {
        mine,
        playerCount: shown.playerCount && mine,
        anyKey: (shown.anyKey || (shown.playerCount && !mine)) && !room.gone,
        label: shown.anyKeyLabel,
        cue: shown.anyKey && mine && !room.ended,  // beside the large button
        playFor: null,
        offered: 0,
        rematch: null,
        results: null,
        hint: room.host,  // the start hint is only for whoever starts
    };
    if (!mine && asking) out.label = waitingLabel({ connected: room.connected, name: turnName(player, room.seats, room.hostSeat) });
    const seat = room.connected && room.wait ? seatToPlayFor(player, room.seats, room.ended) : 0;
    if (seat) out.playFor = { seat, label: `Play for ${shownName(room.seats[seat - 1].name, seat)}` };
    if (out.playerCount) {
        const joined = room.seats.filter(Boolean).length;
        if (joined >= 2) out.offered = joined;
    }
    if (room.ended && ended) {
        out.anyKey = false;
        out.cue = false;
        out.results = results(room);
        if (!room.watching && !room.gone) out.rematch = { disabled: room.rematchAsked && !room.host };
    }
    return out;
}

// The end of a game: who won, in which colour, or that it was ended.
export function results(room) {
    if (!room.winner) return { text: 'The game was ended', colour: null, seat: 0 };
    const seat = room.seats[room.winner - 1];
    const name = seat ? shownName(seat.name, room.winner) : `Player ${room.winner}`;
    return { text: `${name} wins`, colour: PIECE_COLOURS[room.winner - 1], seat: room.winner };
}

// What a screen reader hears when the turn passes: "Your turn", or whose.
export function turnNews(room) {
    if (!room.wait || room.ended) return '';
    if (room.mayAnswer(room.wait.wait) || room.answered === room.wait.wait) return 'Your turn';
    return `${turnName(room.wait.player, room.seats, room.hostSeat)}'s turn`;
}
