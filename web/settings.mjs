// Mute and volume, remembered by the page between visits. A browser that
// keeps no storage (private modes, storage turned off or blocked) simply
// forgets them.
import { readItem, storageOf, writeItem } from './storage.mjs';

const MUTED = 'quillmarsh.muted';
const VOLUME = 'quillmarsh.volume';

export class SoundSettings {
    constructor(storage = storageOf('localStorage')) {
        this.storage = storage;
        this.muted = readItem(storage, MUTED) === 'true';
        const volume = Number(readItem(storage, VOLUME) ?? 1);
        this.volume = Number.isFinite(volume) ? Math.min(1, Math.max(0, volume)) : 1;
    }

    setMuted(muted) {
        this.muted = muted;
        writeItem(this.storage, MUTED, String(muted));  // unkept: for this visit only
    }

    setVolume(volume) {
        this.volume = volume;
        writeItem(this.storage, VOLUME, String(volume));
    }
}
