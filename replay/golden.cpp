// Fixture files of the golden games: written by tools/golden, replayed by
// the game tests.
#include "replay/golden.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "replay/keys.h"
#include "replay/timeline.h"

namespace replay {
namespace {

constexpr int kKeysPerLine = 20;

// The first `count` keys of a script, a two-code key counting once.
std::vector<int> first_keys(const std::vector<int>& keys, int count) {
    std::size_t end = 0;
    for (int k = 0; k < count && end < keys.size(); ++k)
        end += keys[end] == 0 && end + 1 < keys.size() ? 2 : 1;
    return {keys.begin(), keys.begin() + static_cast<long>(end)};
}

// "32", or "0:72" for a two-code key.
std::string key_lines(const std::vector<int>& keys) {
    std::ostringstream text;
    int on_line = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        text << (on_line == 0 ? "keys" : "") << ' ' << keys[i];
        if (keys[i] == 0 && i + 1 < keys.size()) text << ':' << keys[++i];
        if (++on_line == kKeysPerLine) text << '\n', on_line = 0;
    }
    if (on_line > 0) text << '\n';
    return text.str();
}

// A whole decimal number between lo and hi, nothing before or after it.
std::int64_t number(const std::string& text, std::int64_t lo, std::int64_t hi) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < lo || value > hi)
        throw std::invalid_argument(text);
    return value;
}

// The one number after the line's first word.
std::int64_t only_number(std::istringstream& words, std::int64_t lo, std::int64_t hi) {
    std::string value, more;
    if (!(words >> value) || (words >> more)) throw std::invalid_argument("one number");
    return number(value, lo, hi);
}

void parse_keys(std::istringstream& line, std::vector<int>& keys) {
    for (std::string key; line >> key;) {
        const std::size_t colon = key.find(':');
        keys.push_back(static_cast<int>(number(key.substr(0, colon), 0, 255)));
        if (colon != std::string::npos)
            keys.push_back(static_cast<int>(number(key.substr(colon + 1), 0, 255)));
    }
}

} // namespace

Input GoldenGame::input() const {
    Input in{wall_seconds, {'0' + players}};
    in.keys.insert(in.keys.end(), keys.begin(), keys.end());
    return in;
}

GoldenGame new_golden_game(std::int64_t wall_seconds, int players) {
    GoldenGame g;
    std::ostringstream name; // not "literal" + string: GCC 12 -O3 warns wrongly there
    name << 'w' << wall_seconds << "_p" << players;
    g.name = name.str();
    g.wall_seconds = wall_seconds;
    g.players = players;
    const std::vector<int> all = game_keys(players);
    const Game game = play({wall_seconds, all});
    // Each key wait read one key, the player-count key first.
    g.keys = first_keys({all.begin() + 1, all.end()}, game.key_waits - 1);
    return g;
}

GoldenGame parse_golden(const std::string& name, const std::string& text) {
    GoldenGame g;
    g.name = name;
    std::istringstream lines(text);
    int line_number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++line_number;
        std::istringstream words(line);
        std::string word;
        words >> word;
        try {
            if (word.empty() || word[0] == '#') continue;
            if (word == "exited") break; // the results follow the inputs
            if (word == "wall_seconds")
                g.wall_seconds = only_number(words, INT64_MIN, INT64_MAX);
            else if (word == "players")
                g.players = static_cast<int>(only_number(words, 2, 4));
            else if (word == "keys")
                parse_keys(words, g.keys);
            else
                throw std::invalid_argument(word);
        } catch (const std::logic_error&) {
            throw std::runtime_error(name + ".txt line " + std::to_string(line_number) + ": \"" +
                                     line + "\" is not an input");
        }
    }
    return g;
}

std::vector<GoldenGame> read_golden_games(const std::string& dir) {
    std::vector<GoldenGame> games;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".txt") continue;
        games.push_back(
            parse_golden(entry.path().stem().string(), read_file(entry.path().string())));
    }
    std::sort(games.begin(), games.end(),
              [](const GoldenGame& a, const GoldenGame& b) { return a.name < b.name; });
    return games;
}

std::string golden_text(const GoldenGame& g, const Recording& rec) {
    const Result& r = rec.game.result;
    std::ostringstream text;
    text << "# golden game " << g.name << ": its inputs, then what it did; standard output is in "
         << g.name << ".stdout\n";
    text << "# the clock that time() answers; the dice are seeded with its low 16 bits, "
         << (g.wall_seconds & 0xffff) << "\nwall_seconds " << g.wall_seconds << "\nplayers "
         << g.players << '\n';
    text << "# the keys after the player-count key: decimal codes, 0:N a two-code key\n"
         << key_lines(g.keys);
    text << "exited " << (r.exited ? "yes" : "no") << " status " << r.status << " at " << r.end_ms
         << " ms\n";
    text << "positions";
    for (int k = 1; k <= 4; ++k)
        text << ' ' << rec.game.pl[k];
    text << "\nspeaker: start ms, length ms, what\n" << format_timeline(r);
    text << "screen at each key wait: wait, SHA-256 of its colour indices "
            "(golden screen writes it as a PNG)\n";
    for (std::size_t i = 0; i < rec.screens.size(); ++i)
        text << i << ' ' << rec.screens[i] << '\n';
    return text.str();
}

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

} // namespace replay
