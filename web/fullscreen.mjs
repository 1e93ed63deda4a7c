// Full screen takes the whole stage, picture and controls; where an element
// cannot go full screen (Safari on phones), or the browser would refuse it
// (no user gesture is active any more, as for a key kept while the page
// loaded), the stage fills the window instead. One mode at a time.
//
// The browser's full screen comes and goes some time after it is asked for:
// a press meanwhile toggles what is wanted, and that is applied once the
// change under way has ended, so each press toggles exactly once.
export class FullScreen {
    constructor(stage, doc = document, activation = globalThis.navigator?.userActivation) {
        this.stage = stage;
        this.doc = doc;
        this.activation = activation;
        this.changing = null;  // the browser's change under way
        this.wanted = false;
    }

    get full() {
        return this.doc.fullscreenElement === this.stage || this.filled;
    }

    get filled() {
        return this.doc.body.classList.contains('filled');
    }

    toggle() {
        this.wanted = !(this.changing ? this.wanted : this.full);
        this.apply();
    }

    apply() {
        if (this.changing || this.wanted === this.full) return;
        if (!this.wanted) this.leave();
        else if (this.canAsk()) this.change(this.stage.requestFullscreen(), () => this.fill(true));
        else this.fill(true);
    }

    leave() {
        if (this.doc.fullscreenElement) this.change(this.doc.exitFullscreen(), () => {});
        else this.fill(false);
    }

    // The browser grants full screen only during a user gesture.
    canAsk() {
        return Boolean(this.doc.fullscreenEnabled && this.stage.requestFullscreen)
            && (this.activation?.isActive ?? true);
    }

    change(promise, refused) {
        this.changing = Promise.resolve(promise).catch(refused).finally(() => {
            this.changing = null;
            this.apply();
            this.onChange?.();
        });
    }

    fill(on) {
        this.doc.body.classList.toggle('filled', on);
        this.onChange?.();
    }
}
