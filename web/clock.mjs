// The game's clock and its one blocking wait. The clock stands still while
// the tab is hidden, so a hidden game neither runs nor wakes.

export class GameClock {
    constructor(source = () => performance.now()) {
        this.source = source;
        this.pausedTotal = 0;
        this.pausedAt = null;
    }

    now() {
        return (this.pausedAt ?? this.source()) - this.pausedTotal;
    }

    // Moves the clock on to ms at once (a game catching up skips its waits).
    skipTo(ms) {
        const ahead = ms - this.now();
        if (ahead > 0) this.pausedTotal -= ahead;
    }

    get paused() {
        return this.pausedAt !== null;
    }

    pause() {
        if (this.pausedAt === null) this.pausedAt = this.source();
    }

    resume() {
        if (this.pausedAt === null) return;
        this.pausedTotal += this.source() - this.pausedAt;
        this.pausedAt = null;
    }
}

// One wait at a time, ended by wake() (a key, the tab shown or hidden) or by
// a timer at its deadline on the game clock; no timer runs while paused.
export class Waiter {
    constructor(clock, timers = globalThis) {
        this.clock = clock;
        this.timers = timers;
        this.resolve = null;
        this.timer = null;
    }

    wait(deadlineMs) {
        this.wake();
        return new Promise((resolve) => {
            this.resolve = resolve;
            if (Number.isFinite(deadlineMs) && !this.clock.paused) {
                const ms = Math.max(0, deadlineMs - this.clock.now());
                this.timer = this.timers.setTimeout(() => this.wake(), ms);
            }
        });
    }

    wake() {
        if (this.timer !== null) this.timers.clearTimeout(this.timer);
        this.timer = null;
        const resolve = this.resolve;
        this.resolve = null;
        resolve?.();
    }
}
