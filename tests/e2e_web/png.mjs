// Reads a PNG (8-bit indexed, grey or RGB(A); no interlace) into 0xRRGGBB
// pixels: enough for the headless tool's snapshots, with clear errors otherwise.
import { inflateSync } from 'node:zlib';

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const CHANNELS = { 0: 1, 2: 3, 3: 1, 6: 4 };

function chunks(data) {
    if (!data.subarray(0, 8).equals(SIGNATURE)) throw new Error('not a PNG file');
    const found = [];
    for (let at = 8; at + 8 <= data.length;) {
        const length = data.readUInt32BE(at);
        found.push({ type: data.toString('latin1', at + 4, at + 8), body: data.subarray(at + 8, at + 8 + length) });
        at += 12 + length;
    }
    return found;
}

function paeth(a, b, c) {
    const p = a + b - c;
    const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Undoes the per-row filters in place; returns the raw rows.
function unfilter(raw, width, height, bpp) {
    const stride = width * bpp;
    const out = Buffer.alloc(stride * height);
    for (let y = 0; y < height; y++) {
        const type = raw[y * (stride + 1)];
        const row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        for (let i = 0; i < stride; i++) {
            const a = i >= bpp ? out[y * stride + i - bpp] : 0;
            const b = y > 0 ? out[(y - 1) * stride + i] : 0;
            const c = i >= bpp && y > 0 ? out[(y - 1) * stride + i - bpp] : 0;
            const predictor = [0, a, b, (a + b) >> 1, paeth(a, b, c)][type];
            if (predictor === undefined) throw new Error(`bad PNG filter ${type} in row ${y}`);
            out[y * stride + i] = (row[i] + predictor) & 0xff;
        }
    }
    return out;
}

export function readPng(data) {
    const all = chunks(data);
    const header = all.find((c) => c.type === 'IHDR')?.body;
    if (!header) throw new Error('PNG without IHDR');
    const width = header.readUInt32BE(0), height = header.readUInt32BE(4);
    const [depth, colourType, , , interlace] = header.subarray(8, 13);
    const bpp = CHANNELS[colourType];
    if (depth !== 8 || bpp === undefined || interlace !== 0) {
        throw new Error(`unsupported PNG: depth ${depth}, colour type ${colourType}, interlace ${interlace}`);
    }
    const palette = all.find((c) => c.type === 'PLTE')?.body;
    const raw = unfilter(inflateSync(Buffer.concat(all.filter((c) => c.type === 'IDAT').map((c) => c.body))),
        width, height, bpp);
    const pixels = new Uint32Array(width * height);
    for (let i = 0; i < pixels.length; i++) {
        const p = raw.subarray(i * bpp, (i + 1) * bpp);
        const [r, g, b] = colourType === 3 ? palette.subarray(p[0] * 3, p[0] * 3 + 3)
            : colourType === 0 ? [p[0], p[0], p[0]] : p;
        pixels[i] = (r << 16) | (g << 8) | b;
    }
    return { width, height, pixels };
}
