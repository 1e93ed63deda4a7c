// A load balancer in front of several servers for a test, as a deployment
// has one (nginx's upstream with least_conn, HAProxy's leastconn): one
// address on loopback, each TCP connection passed whole to a server, a
// rooms' socket to the server with the fewest of them open (so a room's
// devices land on different servers), and a server that refuses the
// connection (it is down) skipped for the next.
import { connect, createServer } from 'node:net';

export async function startBalancer(ports) {
    const sockets = new Set();
    const rooms = new Map(ports.map((p) => [p, 0])); // open rooms' sockets by server
    const server = createServer((client) => {
        sockets.add(client);
        client.on('close', () => sockets.delete(client));
        client.once('data', (first) => {
            client.pause();
            // The rooms' socket goes round the servers; a page's files to any.
            const isRooms = first.toString('latin1').startsWith('GET /rooms ');
            const fewest = Math.min(...rooms.values());
            const start = isRooms ? ports.findIndex((p) => rooms.get(p) === fewest) : 0;
            const tryFrom = (i, left) => {
                const port = ports[i % ports.length];
                const upstream = connect(port, '127.0.0.1');
                upstream.once('error', () => {
                    upstream.destroy();
                    if (left > 1) tryFrom(i + 1, left - 1);
                    else client.destroy();
                });
                upstream.once('connect', () => {
                    sockets.add(upstream);
                    if (isRooms) rooms.set(port, rooms.get(port) + 1);
                    upstream.on('close', () => {
                        sockets.delete(upstream);
                        if (isRooms) rooms.set(port, rooms.get(port) - 1);
                    });
                    upstream.removeAllListeners('error');
                    upstream.write(first);
                    client.pipe(upstream).on('error', () => {});
                    upstream.pipe(client).on('error', () => {});
                    const close = () => { client.destroy(); upstream.destroy(); };
                    client.on('error', close).on('close', close);
                    upstream.on('error', close).on('close', close);
                    client.resume();
                });
            };
            tryFrom(start, ports.length);
        });
        client.on('error', () => client.destroy());
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const { port } = server.address();
    return {
        port,
        origin: `http://127.0.0.1:${port}`,
        roomSockets: (server) => rooms.get(server),
        stop() {
            for (const s of sockets) s.destroy();
            return new Promise((resolve) => server.close(resolve));
        },
    };
}
