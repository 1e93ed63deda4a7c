// Mute and volume, remembered by the page between visits. A browser that
// keeps no storage (private modes, storage turned off) simply forgets them.

const MUTED = 'quillmarsh.muted';
const VOLUME = 'quillmarsh.volume';

function read(storage, name) {
    try {
        return storage?.getItem(name) ?? null;
    } catch {
        return null;
    }
}

function write(storage, name, value) {
    try {
        storage?.setItem(name, value);
    } catch {
        // nothing kept: the setting lasts for this visit only
    }
}

export class SoundSettings {
    constructor(storage = globalThis.localStorage) {
        this.storage = storage;
        this.muted = read(storage, MUTED) === 'true';
        const volume = Number(read(storage, VOLUME) ?? 1);
        this.volume = Number.isFinite(volume) ? Math.min(1, Math.max(0, volume)) : 1;
    }

    setMuted(muted) {
        this.muted = muted;
        write(this.storage, MUTED, String(muted));
    }

    setVolume(volume) {
        this.volume = volume;
        write(this.storage, VOLUME, String(volume));
    }
}
