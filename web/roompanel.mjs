// The room's place on the page: "Play online" beside 2, 3 and 4 at the
// title, then the room's link to send, a button to share it, and what the
// connection is doing.
export class RoomPanel {
    constructor({ $, onCreate, onLeave, navigatorObject = globalThis.navigator, ask = (q) => globalThis.confirm(q) }) {
        this.$ = $;
        this.navigator = navigatorObject;
        $('play-online').addEventListener('click', () => onCreate());
        $('share-room').addEventListener('click', () => this.share());
        // A device other than the host's may leave: its seats go to the host.
        $('leave-room').addEventListener('click', () => {
            if (ask('Leave the room? Your seats go to the host.')) onLeave();
        });
    }

    // Play online shows where 2, 3 and 4 do, before any room; the room's
    // link once there is one.
    show(room, offerOnline) {
        this.$('play-online').hidden = !offerOnline;
        const panel = this.$('room');
        panel.hidden = !room?.code;
        this.$('leave-room').hidden = !room?.code || room.host || room.gone;
        if (room?.code) {
            const mine = room.seats.flatMap((seat, i) => (seat === 'you' ? [i + 1] : []));
            const seatText = mine.length ? `You are player ${mine.join(' and ')}` : 'You are watching';
            if (this.$('room-seat').textContent !== seatText) this.$('room-seat').textContent = seatText;
            const link = this.$('room-link');
            if (link.href !== room.link) {
                link.href = room.link;
                link.textContent = room.link;
            }
        }
    }

    status(text) {
        this.$('room-status').textContent = text ?? '';
    }

    // The Web Share API where the browser has it, else the clipboard.
    async share() {
        const url = this.$('room-link').href;
        try {
            if (this.navigator.share) {
                await this.navigator.share({ title: 'Quillmarsh Race', text: 'Play Quillmarsh Race with me', url });
                return;
            }
            await this.navigator.clipboard.writeText(url);
            this.status('Link copied');
        } catch {
            this.status('Copy the link above to share it');
        }
    }
}
