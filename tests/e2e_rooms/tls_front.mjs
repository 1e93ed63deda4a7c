// nginx started for real as the TLS front of a quillmarsh-server, as
// docs/hosting.md has it, with certificates the test makes with openssl:
// a test authority of its own (trusted only where SSL_CERT_FILE names it),
// and one port for each certificate:
//   signed:      by the authority, for 127.0.0.1 and localhost;
//   elsewhere:   by the authority, for another host (other.example);
//   self_signed: by no one, for 127.0.0.1 and localhost;
// and `plain`, an HTTP port with no rooms' socket behind it (404).
import { execFileSync, spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { join } from 'node:path';
import { after } from 'node:test';

const running = new Set();
after(() => {
    for (const child of running) child.kill('SIGKILL');
});

const NGINX = process.env.QUILL_NGINX ?? 'nginx';
const OPENSSL = process.env.QUILL_OPENSSL ?? 'openssl';

function openssl(...args) {
    execFileSync(OPENSSL, args, { stdio: ['ignore', 'ignore', 'pipe'] });
}

// A key and a certificate for names, signed by the authority (or by itself).
function certificate(folder, name, names, authority) {
    const key = join(folder, `${name}.key`);
    const cert = join(folder, `${name}.pem`);
    const san = names.map((n) => (/^[\d.]+$/.test(n) ? `IP:${n}` : `DNS:${n}`)).join(',');
    if (!authority) {
        openssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-keyout', key, '-out', cert,
            '-subj', `/CN=${names[0]}`, '-addext', `subjectAltName=${san}`);
        return { key, cert };
    }
    const request = join(folder, `${name}.csr`);
    const extensions = join(folder, `${name}.ext`);
    writeFileSync(extensions, `subjectAltName=${san}\nbasicConstraints=CA:FALSE\n`);
    openssl('req', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', request, '-subj', `/CN=${names[0]}`);
    openssl('x509', '-req', '-in', request, '-CA', authority.cert, '-CAkey', authority.key, '-CAcreateserial',
        '-days', '2', '-out', cert, '-extfile', extensions);
    return { key, cert };
}

function freePort() {
    return new Promise((resolve, reject) => {
        const s = createServer();
        s.listen(0, '127.0.0.1', () => {
            const { port } = s.address();
            s.close(() => resolve(port));
        });
        s.on('error', reject);
    });
}

function answers(port) {
    return new Promise((resolve) => {
        const probe = connect(port, '127.0.0.1');
        probe.on('connect', () => { probe.destroy(); resolve(true); });
        probe.on('error', () => { probe.destroy(); resolve(false); });
    });
}

export async function startTlsFront(folder, backendPort) {
    const authority = join(folder, 'authority');
    openssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-keyout', `${authority}.key`,
        '-out', `${authority}.pem`, '-subj', '/CN=Quillmarsh test authority',
        '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
    const ca = { key: `${authority}.key`, cert: `${authority}.pem` };
    const certs = {
        signed: certificate(folder, 'signed', ['localhost', '127.0.0.1'], ca),
        elsewhere: certificate(folder, 'elsewhere', ['other.example'], ca),
        self_signed: certificate(folder, 'self', ['localhost', '127.0.0.1']),
    };
    const ports = {};
    for (const name of [...Object.keys(certs), 'plain']) ports[name] = await freePort();
    const proxy = `
        location / {
            proxy_pass http://127.0.0.1:${backendPort}/;
            proxy_http_version 1.1;
            proxy_set_header Host $host;
            proxy_set_header Upgrade $http_upgrade;
            proxy_set_header Connection "upgrade";
            proxy_read_timeout 1h;
        }`;
    const servers = Object.entries(certs).map(([name, c]) => `
    server {
        listen 127.0.0.1:${ports[name]} ssl;
        ssl_certificate ${c.cert};
        ssl_certificate_key ${c.key};
        ${proxy}
    }`).join('\n');
    const temp = (what) => `${what}_temp_path ${join(folder, what)};`;
    const conf = join(folder, 'nginx.conf');
    writeFileSync(conf, `
master_process off;
daemon off;
pid ${join(folder, 'nginx.pid')};
error_log ${join(folder, 'error.log')};
events {}
http {
    access_log off;
    ${['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi'].map(temp).join('\n    ')}
    ${servers}
    server {
        listen 127.0.0.1:${ports.plain};
        location / { return 404; }
    }
}
`);
    const child = spawn(NGINX, ['-p', folder, '-c', conf, '-e', join(folder, 'error.log')], { stdio: ['ignore', 'ignore', 'pipe'] });
    running.add(child);
    let stderr = '';
    child.stderr.on('data', (c) => { stderr += c; });
    const exited = new Promise((resolve) => child.on('exit', (code) => { running.delete(child); resolve(code); }));
    for (const end = Date.now() + 10000; ;) {
        const up = await Promise.all(Object.values(ports).map(answers));
        if (up.every(Boolean)) break;
        if (child.exitCode !== null || Date.now() > end) throw new Error(`nginx did not start: ${stderr}`);
        await new Promise((r) => setTimeout(r, 50));
    }
    return {
        ports,
        authority: ca.cert,
        async stop() {
            child.kill('SIGTERM');
            await exited;
        },
    };
}
