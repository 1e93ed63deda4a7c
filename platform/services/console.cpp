// The status line: cout's bytes go to standard output and, while graphics
// are open, into the 8 x 16 character cells of the screen's top row.
#include <array>
#include <charconv>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics/screen.h"
#include "platform/graphics/state.h"
#include "platform/pc.h"
#include "platform/services/internal.h"

namespace pc {

Console cout;

namespace {

constexpr int kColumns = kScreenWidth / 8;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kTextColour = WHITE; // stands out over every picture, on black cells

int column = 0;
std::array<char, kColumns> row; // the characters now in the cells

constexpr std::size_t kLongestMessage = 256; // a longer line is kept only this far
std::string message;                         // the line being written
std::string last;                            // the last line ended, not blank

// The cursor back at column 0 of an empty status line.
void clear_status_line() {
    column = 0;
    row.fill(' ');
}

void draw_cell(int col, unsigned char code) {
    const fonts::BitmapFont& font = fonts::font8x16();
    Screen& s = screen();
    for (int y = 0; y < kCellHeight; ++y) {
        for (int x = 0; x < kCellWidth; ++x) {
            s.set(col * kCellWidth + x, y, font.pixel(code, x, y) ? kTextColour : BLACK);
        }
    }
}

// The status line has one row: a line end of either kind returns to its
// start. Text past the last column is not drawn (it still reaches stdout).
void show(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            column = 0;
            continue;
        }
        if (column < kColumns) {
            draw_cell(column, static_cast<unsigned char>(c));
            row[column] = c;
            ++column;
        }
    }
}

// Each line end ends a message, as a reader of standard output cuts them.
void follow_messages(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            if (message.size() < kLongestMessage) message += c;
            continue;
        }
        message.erase(message.find_last_not_of(' ') + 1);
        if (!message.empty()) last = message;
        message.clear();
    }
}

// A fast-forward draws the status line but writes nothing: standard output
// goes on from where the game resumes.
void emit(const char* bytes, std::size_t count) {
    follow_messages(bytes, count);
    if (!services::fast_forwarding()) {
        services::journal_before_shown();
        backend::write_stdout(bytes, count);
        if (backend::stdout_is_terminal()) backend::flush_stdout();
    }
    if (gstate().open) show(bytes, count);
}

} // namespace

Console& Console::operator<<(const char* text) {
    emit(text, std::strlen(text));
    return *this;
}

Console& Console::operator<<(int value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    emit(digits, static_cast<std::size_t>(end - digits));
    return *this;
}

void services::console_graphics_opened() {
    clear_status_line();
}

void services::console_graphics_closed() {
    clear_status_line();
    if (backend::stdout_is_terminal()) {
        static constexpr char kEraseLine[] = "\r\x1b[2K";
        backend::write_stdout(kEraseLine, sizeof kEraseLine - 1);
        backend::flush_stdout();
    }
}

std::string services::status_line_text() {
    std::string text(row.begin(), row.end());
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string last_message() {
    return last;
}

void services::reset_console() {
    clear_status_line();
    message.clear();
    last.clear();
}

} // namespace pc
