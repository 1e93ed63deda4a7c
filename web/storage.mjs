// The site's storage as a browser may give it: absent, refused on reading
// (a browser that blocks the site's data throws at the very mention of
// localStorage), full or refused on writing. Every call here answers
// instead of throwing: null, false, or nothing done.

// window.localStorage or sessionStorage, or null where the site may keep nothing.
export function storageOf(name) {
    try {
        return globalThis[name] ?? null;
    } catch {
        return null;
    }
}

export function readItem(storage, key) {
    try {
        return storage?.getItem(key) ?? null;
    } catch {
        return null;
    }
}

// True once the value is kept.
export function writeItem(storage, key, value) {
    try {
        if (!storage) return false;
        storage.setItem(key, value);
        return true;
    } catch {
        return false;
    }
}

export function removeItem(storage, key) {
    try {
        storage?.removeItem(key);
    } catch {
        // nothing kept, nothing to remove
    }
}

// Every key in the storage (none where it cannot be read).
export function keysOf(storage) {
    const keys = [];
    try {
        for (let i = 0; i < (storage?.length ?? 0); ++i) keys.push(storage.key(i));
    } catch {
        // unreadable from here on
    }
    return keys;
}
