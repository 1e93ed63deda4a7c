// A server's processes as the system shows them: the server, the spawners
// it forks at the start and the rooms' games they fork, and the memory they
// take together (their PSS, each shared page counted once over them all).
import { readdirSync, readFileSync } from 'node:fs';

export function processTree(root) {
    const children = new Map();
    for (const entry of readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
        try {
            const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
            const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
            if (!children.has(parent)) children.set(parent, []);
            children.get(parent).push(Number(entry));
        } catch {
            // gone meanwhile
        }
    }
    const all = [];
    const stack = [root];
    while (stack.length) {
        const pid = stack.pop();
        all.push(pid);
        stack.push(...(children.get(pid) ?? []));
    }
    return all;
}

// KiB of PSS of the processes (those gone meanwhile count nothing).
export function pssKiB(pids) {
    let total = 0;
    for (const pid of pids) {
        try {
            const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
            if (m) total += Number(m[1]);
        } catch {
            // gone meanwhile
        }
    }
    return total;
}

// Waits until the server runs `count` processes, at most ms.
export async function processesBecome(root, count, ms) {
    const until = Date.now() + ms;
    for (;;) {
        const now = processTree(root).length;
        if (now === count) return;
        if (Date.now() > until) throw new Error(`${now} processes after ${ms} ms, not ${count}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}
