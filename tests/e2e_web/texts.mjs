// The game's texts as the build defines them (game/key_waits.h), read from
// its game_texts tool, so that no test keeps a copy of its own. CTest names
// the tool in QUILL_GAME_TEXTS.
import { execFileSync } from 'node:child_process';

function load() {
    const tool = process.env.QUILL_GAME_TEXTS;
    if (!tool) throw new Error('QUILL_GAME_TEXTS is not set: CTest sets it to build/tools/game_texts');
    return JSON.parse(execFileSync(tool, { encoding: 'utf8' }));
}

export const TEXTS = load();

const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// A message as the page's status line shows it (its padding left out).
export function statusLine(name, number) {
    const m = TEXTS[name];
    return m.after === null ? m.before : `${m.before}${number}${m.after}`;
}

// A whole status line of this message, its number matched by `number`.
export function statusPattern(name, number = '[1-6]') {
    const m = TEXTS[name];
    const text = m.after === null ? escaped(m.before) : `${escaped(m.before)}${number}${escaped(m.after)}`;
    return new RegExp(`^${text}$`);
}
