// How the 640 x 480 picture fills its space without uneven pixels.
// When a whole multiple fits well, every source pixel covers the same square
// of whole device pixels. Otherwise the picture is scaled sharply: up by the
// next whole number with nearest-neighbour sampling, then smoothly down to
// the size that fits, so no pixel comes out wider than its neighbours.

export const SOURCE_WIDTH = 640;
export const SOURCE_HEIGHT = 480;
// A whole multiple is used when it is at least this share of the largest
// size that fits (2 in a space for 2.25: yes; 1 in a space for 1.5: no).
export const WHOLE_ENOUGH = 0.85;

// width, height: the space in CSS pixels; ratio: device pixels per CSS pixel.
// Answers the picture's size in device pixels and the whole-number factor
// the canvas is drawn at (1 for a whole multiple: the browser's pixelated
// scaling does the rest).
export function fitPicture(width, height, ratio) {
    const fit = Math.min(Math.floor(width * ratio) / SOURCE_WIDTH,
        Math.floor(height * ratio) / SOURCE_HEIGHT);
    const whole = Math.floor(fit);
    if (whole >= 1 && whole >= fit * WHOLE_ENOUGH) {
        return { mode: 'whole', scale: whole, drawn: 1,
            deviceWidth: whole * SOURCE_WIDTH, deviceHeight: whole * SOURCE_HEIGHT };
    }
    const deviceHeight = Math.max(1, Math.floor(fit * SOURCE_HEIGHT));
    return { mode: 'sharp', scale: deviceHeight / SOURCE_HEIGHT, drawn: Math.max(1, Math.ceil(fit)),
        deviceWidth: Math.round(deviceHeight * SOURCE_WIDTH / SOURCE_HEIGHT), deviceHeight };
}

// Where a box of this many device pixels goes, centred in a space whose
// top-left corner is at (left, top) CSS pixels: offsets from that corner in
// CSS pixels that land on whole device pixels.
export function placeOnDevicePixels(space, box, ratio) {
    const at = (start, room, size) => Math.round((start + (room - size / ratio) / 2) * ratio) / ratio - start;
    return { left: at(space.left, space.width, box.deviceWidth), top: at(space.top, space.height, box.deviceHeight) };
}
