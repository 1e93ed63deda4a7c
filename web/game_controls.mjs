// The page's controls for the game as a whole: New game (with a question
// while a game is unfinished), Share this game, and for a game watched
// again its Stop; the notes the page says once (no storage, a link copied,
// a record refused).
import { Question } from './quitask.mjs';
import { shareGame } from './share.mjs';

const SHARE_NOTES = {
    copied: 'Link copied: paste it to share this game.',
    failed: 'This browser could not share or copy the link.',
};

export function wireGameControls({ $, journal, stop, running, giveBackKeyboard }) {
    const note = (text) => { $('page-note').textContent = text; $('page-note').hidden = !text; };
    const startAfresh = () => {
        journal.startAfresh();
        history.replaceState(null, '', location.pathname + location.search);  // no #replay=
        location.reload();
    };
    const question = new Question($('new-ask'), {
        end: $('new-yes'), keep: $('new-no'), onEnd: startAfresh, giveBackKeyboard,
    });
    $('new-game').addEventListener('click', () => {
        if (journal.unfinished && running()) question.ask();
        else startAfresh();
    });
    $('share').addEventListener('click', async () => {
        note(SHARE_NOTES[await shareGame(journal.link)] ?? '');
    });
    $('stop').addEventListener('click', stop);
    return { note };
}

// Which of them show: a game watched again offers only Stop (while it
// plays) and New game; a game played offers Share once it has a record.
export function gameControlsFor({ watching, running, link }) {
    return {
        share: !watching && link !== '',
        stop: watching && running,
        newGame: true,
        playKeys: !watching,
    };
}
