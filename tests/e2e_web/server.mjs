// A static file server on the loopback interface only, at a free port. With
// a prefix the site lives under that sub-path, as on a shared static host;
// the server can be taken offline while it keeps its port. served lists the
// site's files it sent in full, asked every file asked of it (in full or
// answered "not modified").
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';

const TYPES = {
    '.html': 'text/html; charset=utf-8', '.css': 'text/css', '.js': 'text/javascript',
    '.mjs': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png',
    '.webmanifest': 'application/manifest+json',
};

export async function serve(root, { prefix = '/' } = {}) {
    let online = true;
    const served = [];
    const asked = [];
    const server = createServer(async (req, res) => {
        const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
        if (!online) {
            req.socket.destroy();
            return;
        }
        if (!path.startsWith(prefix)) {
            res.writeHead(404).end();
            return;
        }
        const inSite = path.slice(prefix.length - 1);
        asked.push(inSite);
        const file = join(root, inSite.endsWith('/') ? `${inSite}index.html` : inSite);
        let info;
        try {
            info = await stat(file);
            if (!info.isFile()) throw new Error('not a file');
        } catch {
            res.writeHead(404).end();
            return;
        }
        // Validators as any static host sends them: an unchanged file
        // revalidated by the browser costs no body.
        const modified = new Date(Math.floor(info.mtimeMs / 1000) * 1000).toUTCString();
        if (req.headers['if-modified-since'] === modified) {
            res.writeHead(304).end();
            return;
        }
        served.push(inSite);
        res.writeHead(200, {
            'content-type': TYPES[extname(file)] ?? 'application/octet-stream',
            'last-modified': modified,
            'cache-control': 'no-cache',
        });
        createReadStream(file).pipe(res);
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return {
        url: `http://127.0.0.1:${server.address().port}${prefix}`,
        served,
        asked,
        setOnline: (on) => { online = on; },
        close: () => server.close(),
    };
}
