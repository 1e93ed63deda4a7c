// A scripted device on the rooms' socket: it keeps every message the server
// sends, and a test awaits the next one of a type.
export const PROTOCOL = 'quillmarsh.v2';

// A room's seats as a device sees them, in a word each: 'you', 'taken' or 'free'.
export const seatWords = (seats) => seats.map((s) => (s === null ? 'free' : s.yours ? 'you' : 'taken'));

export class Device {
    constructor(url, protocol = PROTOCOL) {
        this.ws = new WebSocket(url, protocol);
        this.messages = [];
        this.waiters = [];
        this.closed = new Promise((resolve) => {
            this.ws.addEventListener('close', (e) => resolve({ code: e.code, reason: e.reason }));
        });
        this.ws.addEventListener('message', (e) => {
            this.messages.push(JSON.parse(e.data));
            this.wakeWaiters();
        });
        this.opened = new Promise((resolve, reject) => {
            this.ws.addEventListener('open', resolve);
            this.ws.addEventListener('error', reject);
        });
    }

    static async open(url, protocol) {
        const d = new Device(url, protocol);
        await d.opened;
        return d;
    }

    send(message) {
        this.ws.send(typeof message === 'string' ? message : JSON.stringify(message));
    }

    wakeWaiters() {
        this.waiters = this.waiters.filter((w) => !w());
    }

    // The first message not yet taken that passes test, waiting for it. One
    // that does not come in time takes nothing that comes later.
    next(test, ms = 5000) {
        return this.first(test, ms, false);
    }

    // The same, or how the connection closed if it closes first
    // ({ closed: { code, reason } }).
    nextOrClose(test, ms = 5000) {
        return this.first(test, ms, true);
    }

    first(test, ms, orClose) {
        const match = typeof test === 'string' ? (m) => m.type === test : test;
        return new Promise((resolve, reject) => {
            const look = () => {
                const i = this.messages.findIndex(match);
                if (i < 0) return false;
                clearTimeout(timer);
                resolve(this.messages.splice(i, 1)[0]);
                return true;
            };
            const timer = setTimeout(() => {
                this.waiters = this.waiters.filter((w) => w !== look);
                reject(new Error(`no such message in ${ms} ms; got ${JSON.stringify(this.messages)}`));
            }, ms);
            if (orClose) {
                this.closed.then((closed) => {
                    clearTimeout(timer);
                    this.waiters = this.waiters.filter((w) => w !== look);
                    resolve({ closed });
                });
            }
            if (!look()) this.waiters.push(look);
        });
    }

    // The key wait the room's game is at once it reaches wait number n.
    waitFor(n, ms) {
        return this.next((m) => m.type === 'wait' && m.wait === n, ms);
    }

    close() {
        this.ws.close();
        return this.closed;
    }
}

// A host with a fresh room, and `others` devices joined to it, named
// "host", "guest 1", "guest 2"... With a list of servers' sockets, device i
// (the host is 0) uses the i-th, round the list.
export async function room(url, others = 0) {
    const urls = [url].flat();
    const host = await Device.open(urls[0]);
    host.send({ type: 'create', name: 'host' });
    const welcome = await host.next('welcome');
    host.state = await host.next('room');
    const guests = [];
    for (let i = 0; i < others; ++i) {
        const g = await Device.open(urls[(i + 1) % urls.length]);
        g.send({ type: 'join', room: welcome.room, name: `guest ${i + 1}` });
        g.welcome = await g.next('welcome');
        g.state = await g.next('room');
        guests.push(g);
    }
    return { host, guests, code: welcome.room, token: welcome.token };
}
