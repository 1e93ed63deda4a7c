// Sharing a game: the link to its record (#replay=, the record's compact
// form), through the Web Share API where the browser has it, otherwise
// copied to the clipboard. Gives what happened, for the page to say.
export function replayUrl(link, here = globalThis.location.href) {
    const url = new URL(here);
    url.hash = `replay=${link}`;
    return url.href;
}

export async function shareGame(link, nav = globalThis.navigator) {
    const url = replayUrl(link);
    if (nav?.share) {
        try {
            await nav.share({ title: 'Quillmarsh Race', text: 'Watch my game of Quillmarsh Race', url });
            return 'shared';
        } catch (error) {
            if (error?.name === 'AbortError') return 'cancelled';
            // a share sheet that cannot open: the clipboard instead
        }
    }
    try {
        await nav.clipboard.writeText(url);
        return 'copied';
    } catch {
        return 'failed';
    }
}
