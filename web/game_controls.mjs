// The page's controls for the game as a whole: New game (with a question
// while a game is unfinished), Share this game, and for a game watched
// again its Stop; the notes the page says once (no storage, a link copied,
// a record refused).
import { Question } from './quitask.mjs';
import { replayUrl, shareGame } from './share.mjs';

const SHARE_NOTES = {
    copied: 'Link copied: paste it to share this game.',
    failed: 'This browser could not share or copy the link: copy it from here.',
};

export function wireGameControls({ $, journal, stop, running, giveBackKeyboard }) {
    // A note, and beside it a link shown for the player to copy.
    const note = (text, link = '') => {
        $('page-note').textContent = text;
        $('page-note').hidden = !text;
        $('share-link').value = link;
        $('share-link').hidden = !link;
    };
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
        const link = journal.link;
        const how = await shareGame(link);
        note(SHARE_NOTES[how] ?? '', how === 'failed' ? replayUrl(link) : '');
    });
    $('share-link').addEventListener('focus', (event) => event.currentTarget.select());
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
