// The game's screen on the page: the canvas while graphics are open, the
// text screen (the program's standard output as a terminal shows it) before
// and after.
export class PageDisplay {
    constructor({ canvas, textScreen, layout, onFirstFrame }) {
        this.canvas = canvas;
        this.textScreen = textScreen;
        this.layout = layout;
        this.onFirstFrame = onFirstFrame;
        this.terminal = null;  // the game's TextScreen (terminal.mjs)
    }

    open() {
        this.canvas.hidden = false;
        this.textScreen.hidden = true;
        const open = this.layout.open();
        if (!open) this.showText();
        return open;
    }

    close() {
        this.terminal.clear();
        this.showText();
    }

    present(rgba, width, height) {
        const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length);
        this.layout.present(new ImageData(pixels, width, height));
        this.onFirstFrame?.();
        this.onFirstFrame = null;
    }

    // Standard output reaches the terminal, and the text screen if it shows.
    write(bytes) {
        this.terminal.write(bytes);
        if (!this.textScreen.hidden) this.textScreen.textContent = this.terminal.text();
    }

    showText() {
        this.canvas.hidden = true;
        this.textScreen.hidden = false;
        this.textScreen.textContent = this.terminal.text();
    }

    get showsPicture() {
        return !this.canvas.hidden;
    }
}
