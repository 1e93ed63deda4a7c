// A PulseAudio server of our own for the web benchmarks: a null sink at
// 48 kHz on a socket in `folder`, so that Chromium's audio goes through a
// real sound server with its real buffering. env points a child at it.
import { execFileSync, spawn } from 'node:child_process';
import { join } from 'node:path';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function startSoundServer(folder) {
    const socket = join(folder, 'native');
    const server = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
        `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`,
        '--load=module-null-sink sink_name=quill format=s16le rate=48000 channels=2'],
    { env: { ...process.env, XDG_RUNTIME_DIR: folder, HOME: folder }, stdio: 'ignore' });
    const env = { ...process.env, PULSE_SERVER: `unix:${socket}` };
    for (let i = 0; i < 100; i++) {
        try {
            execFileSync('pactl', ['info'], { env, stdio: 'ignore' });
            return { server, env };
        } catch {
            await sleep(100);
        }
    }
    server.kill();
    throw new Error('the sound server did not start');
}
