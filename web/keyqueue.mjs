// The keys typed ahead, each its one or two codes, handed to the program one
// key at a time: a key handed over answers the key wait the program is in,
// and a key typed during a delay waits here for the next key wait.
export class KeyQueue {
    constructor() {
        this.waiting = [];  // keys not yet handed over
        this.handing = [];  // the codes of the key handed at this key wait
    }

    push(codes) {
        this.waiting.push([...codes]);
    }

    get empty() {
        return this.waiting.length === 0;
    }

    // Hands the oldest key over: true if there was one and none is being
    // handed still.
    handOver() {
        if (this.handing.length || !this.waiting.length) return false;
        this.handing = this.waiting.shift();
        return true;
    }

    // The next code of the key handed over, or -1.
    take() {
        return this.handing.length ? this.handing.shift() : -1;
    }
}
