// The keys typed ahead, each its one or two codes, handed to the program one
// key at a time: a key handed over answers the key wait the program is in,
// and a key typed during a delay waits here for the next key wait.
//
// The queue also knows which keys the game's journal does not hold yet:
// those handed over since it was last kept and those still waiting, so that
// a reload in between (in a tune, with a key held down) loses none of them.
export class KeyQueue {
    // onChange(unkept) hears each key typed or handed over.
    constructor(onChange = () => {}) {
        this.waiting = [];  // keys not yet handed over
        this.handing = [];  // the codes of the key handed at this key wait
        this.handed = [];   // keys handed over since the journal was kept
        this.onChange = onChange;
    }

    push(codes) {
        this.waiting.push([...codes]);
        this.onChange(this.unkept());
    }

    // Keys a resumed game had not kept, before any typed since.
    restore(keys) {
        if (!keys.length) return;
        this.waiting.unshift(...keys.map((codes) => [...codes]));
        this.onChange(this.unkept());
    }

    get empty() {
        return this.waiting.length === 0;
    }

    // Hands the oldest key over: true if there was one and none is being
    // handed still.
    handOver() {
        if (this.handing.length || !this.waiting.length) return false;
        this.handing = this.waiting.shift();
        this.handed.push([...this.handing]);
        this.onChange(this.unkept());
        return true;
    }

    // The next code of the key handed over, or -1.
    take() {
        return this.handing.length ? this.handing.shift() : -1;
    }

    // The journal is kept now, with every key handed over so far.
    kept() {
        this.handed = [];
    }

    unkept() {
        return [...this.handed, ...this.waiting].map((codes) => [...codes]);
    }
}
