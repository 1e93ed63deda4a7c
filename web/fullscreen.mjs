// Full screen takes the whole stage, picture and controls; where an element
// cannot go full screen (Safari on phones) the stage fills the window.
export class FullScreen {
    constructor(stage, doc = document) {
        this.stage = stage;
        this.doc = doc;
    }

    get full() {
        return this.doc.fullscreenElement === this.stage || this.filled;
    }

    get filled() {
        return this.doc.body.classList.contains('filled');
    }

    toggle() {
        if (this.doc.fullscreenElement) this.doc.exitFullscreen();
        else if (this.filled) this.doc.body.classList.remove('filled');
        else if (this.doc.fullscreenEnabled && this.stage.requestFullscreen) {
            this.stage.requestFullscreen().catch(() => this.fillWindow());
        } else this.fillWindow();
    }

    fillWindow() {
        this.doc.body.classList.add('filled');
        this.onChange?.();
    }
}
