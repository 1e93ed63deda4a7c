// Standard output as a PC text screen would show it, and the status line's
// messages one by one for a screen reader.

// The text screen: 80 x 25 cells; a carriage return goes back to column 0, a
// line feed starts the next line (scrolling at the bottom), as a console's
// text-mode output does; ESC [ K erases in the line.
export class TextScreen {
    constructor(columns = 80, rows = 25) {
        this.columns = columns;
        this.rows = rows;
        this.clear();
    }

    clear() {
        this.cells = Array.from({ length: this.rows }, () => Array(this.columns).fill(' '));
        this.row = 0;
        this.column = 0;
        this.escape = null;  // the bytes of an escape sequence being read
    }

    write(bytes) {
        for (const byte of bytes) this.put(byte);
    }

    put(byte) {
        if (this.escape !== null) return this.readEscape(byte);
        if (byte === 0x1b) this.escape = '';
        else if (byte === 0x0d) this.column = 0;
        else if (byte === 0x0a) this.newLine();
        else if (byte === 0x08) this.column = Math.max(0, this.column - 1);
        else if (byte >= 0x20) this.printable(String.fromCharCode(byte));
    }

    printable(ch) {
        if (this.column === this.columns) this.newLine();
        this.cells[this.row][this.column++] = ch;
    }

    newLine() {
        this.column = 0;
        if (this.row + 1 < this.rows) {
            this.row++;
            return;
        }
        this.cells.shift();
        this.cells.push(Array(this.columns).fill(' '));
    }

    // CSI sequences: ESC [ parameters final-byte. Only erase-in-line acts.
    readEscape(byte) {
        const ch = String.fromCharCode(byte);
        if (this.escape === '' && ch !== '[') {
            this.escape = null;
            return;
        }
        this.escape += ch;
        if (this.escape.length > 1 && byte >= 0x40 && byte <= 0x7e) {
            const params = this.escape.slice(1, -1);
            if (ch === 'K') this.eraseInLine(Number(params || 0));
            this.escape = null;
        }
    }

    eraseInLine(mode) {
        const line = this.cells[this.row];
        const [from, to] = mode === 0 ? [this.column, this.columns]
            : mode === 1 ? [0, this.column + 1] : [0, this.columns];
        line.fill(' ', from, to);
    }

    // The screen's text, trailing blanks and empty last rows left out.
    text() {
        const lines = this.cells.map((cells) => cells.join('').trimEnd());
        while (lines.length && lines[lines.length - 1] === '') lines.pop();
        return lines.join('\n');
    }
}

// Cuts the output into messages: the text before each carriage return or
// line feed, escape sequences and trailing blanks left out; empty ones skipped.
export class LineMirror {
    constructor(onLine) {
        this.onLine = onLine;
        this.pending = '';
    }

    write(bytes) {
        for (const byte of bytes) {
            if (byte === 0x0d || byte === 0x0a) this.flush();
            else this.pending += String.fromCharCode(byte);
        }
    }

    flush() {
        const text = this.pending.replace(/\x1b\[[0-9;?]*[@-~]/g, '').trimEnd();
        this.pending = '';
        if (text !== '') this.onLine(text);
    }
}
