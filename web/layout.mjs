// Sizes and places the canvas in its space (see scale.mjs) whenever the
// space, the window or the device pixel ratio changes, and draws each frame
// at the chosen whole-number factor.
import { fitPicture, placeOnDevicePixels, SOURCE_HEIGHT, SOURCE_WIDTH } from './scale.mjs';

export class PictureLayout {
    constructor(canvas, space) {
        this.canvas = canvas;
        this.space = space;
        this.frame = document.createElement('canvas');  // the 640 x 480 source
        this.frame.width = SOURCE_WIDTH;
        this.frame.height = SOURCE_HEIGHT;
        this.source = this.frame.getContext('2d', { alpha: false });
        this.target = null;
        this.fit = null;
    }

    // False when the browser has no 2D canvas. Each game opens the display
    // again; the watching is set up once.
    open() {
        this.target ??= this.canvas.getContext('2d', { alpha: false });
        if (!this.target || !this.source) return false;
        if (!this.watching) {
            this.watching = true;
            new ResizeObserver(() => this.update()).observe(this.space);
            window.addEventListener('resize', () => this.update());
            this.watchRatio();
        }
        this.update();
        return true;
    }

    // A change of devicePixelRatio (zoom, another screen) fires no resize
    // on the space: a media query on the current ratio does.
    watchRatio() {
        const query = matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
        query.addEventListener('change', () => {
            this.update();
            this.watchRatio();
        }, { once: true });
    }

    update() {
        if (!this.target) return;
        const ratio = window.devicePixelRatio || 1;
        const rect = this.space.getBoundingClientRect();
        const fit = fitPicture(rect.width, rect.height, ratio);
        const at = placeOnDevicePixels(rect, fit, ratio);
        const style = this.canvas.style;
        style.width = `${fit.deviceWidth / ratio}px`;
        style.height = `${fit.deviceHeight / ratio}px`;
        style.left = `${at.left}px`;
        style.top = `${at.top}px`;
        this.canvas.dataset.scale = fit.mode;
        if (this.fit?.drawn !== fit.drawn) {
            this.canvas.width = SOURCE_WIDTH * fit.drawn;  // clears the canvas
            this.canvas.height = SOURCE_HEIGHT * fit.drawn;
            this.fit = fit;
            this.draw();
        }
        this.fit = fit;
    }

    present(image) {
        this.source.putImageData(image, 0, 0);
        this.draw();
    }

    draw() {
        if (this.fit.drawn === 1) {
            this.target.drawImage(this.frame, 0, 0);
            return;
        }
        this.target.imageSmoothingEnabled = false;
        this.target.drawImage(this.frame, 0, 0, this.canvas.width, this.canvas.height);
    }
}
