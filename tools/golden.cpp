// The golden games of the game tests: writes their fixtures from the inputs
// they hold, shows one game move by move and any of its key waits as a
// picture for review, and finds seeds that reach the rarer scenarios.
//   golden write DIR                 rewrites the results of every DIR/<game>.txt
//                                    and its DIR/<game>.stdout from its inputs
//   golden new WALL PLAYERS DIR      adds a game on the ordinary keys to DIR
//   golden show FIXTURE              prints the game's messages with the positions
//   golden screen FIXTURE WAIT PNG   writes the screen at key wait WAIT (from 0)
//   golden find FROM COUNT           the first of COUNT seeds from FROM reaching each scenario
// FIXTURE is a game's .txt file.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>

#include "replay/golden.h"
#include "replay/keys.h"
#include "replay/referee.h"
#include "replay/replay.h"
#include "replay/timeline.h"

using namespace replay;

namespace {

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    return static_cast<bool>(file);
}

// Replays a game and writes both of its files; the game must end in a win
// that the referee accepts.
bool bless(const std::string& dir, const GoldenGame& g) {
    const Recording rec = record(g.input());
    const Transcript transcript = referee(rec.game.result.out, g.players);
    if (!rec.game.result.exited || !transcript.won || !transcript.error.empty()) {
        std::cerr << g.name << ": the game did not end in a win: " << transcript.error << "\n";
        return false;
    }
    if (!write_file(dir + "/" + g.name + ".stdout", rec.game.result.out) ||
        !write_file(dir + "/" + g.name + ".txt", golden_text(g, rec))) {
        std::cerr << "cannot write into " << dir << "\n";
        return false;
    }
    std::cout << g.name << ": " << transcript.events.size() << " messages, " << rec.screens.size()
              << " key waits, " << rec.game.result.end_ms << " ms\n";
    return true;
}

int write(const std::string& dir) {
    const std::vector<GoldenGame> games = read_golden_games(dir);
    if (games.empty()) std::cerr << "no golden games in " << dir << "\n";
    for (const GoldenGame& g : games)
        if (!bless(dir, g)) return 1;
    return games.empty() ? 1 : 0;
}

GoldenGame read_fixture(const std::string& path) {
    const std::string text = read_file(path);
    if (text.empty()) throw std::runtime_error("no fixture " + path);
    return parse_golden(std::filesystem::path(path).stem().string(), text);
}

// Message i is followed by key wait i + 2 (the title and the instructions
// wait first), of the kind named.
int show(const GoldenGame& g) {
    const Game game = play(g.input());
    const Transcript transcript = referee(game.result.out, g.players);
    const std::vector<std::string> msgs = messages(game.result.out);
    std::printf("%s: wall_seconds %lld, %d players, %zu key codes after the player count\n",
                g.name.c_str(), static_cast<long long>(g.wall_seconds), g.players, g.keys.size());
    std::printf("wait message  player kind of wait  from -> to  [positions]  |message|\n");
    for (std::size_t i = 0; i < transcript.events.size(); ++i) {
        const Event& e = transcript.events[i];
        std::printf("%4zu %4zu P%d %-12s %2d -> %2d  [%2d %2d %2d %2d]  |%s|\n", i + 2, i, e.player,
                    quill::kind_name(e.kind), e.from, e.to, e.pl[1], e.pl[2], e.pl[3], e.pl[4],
                    msgs[i].c_str());
    }
    std::printf("tail |%s| exited %d status %d end %lld ms; pl %d %d %d %d; referee: %s\n",
                transcript.tail.c_str(), game.result.exited, game.result.status,
                static_cast<long long>(game.result.end_ms), game.pl[1], game.pl[2], game.pl[3],
                game.pl[4], transcript.error.empty() ? "ok" : transcript.error.c_str());
    std::cout << format_timeline(game.result);
    return 0;
}

int screen(const GoldenGame& g, int wait, const std::string& png) {
    const auto screen = screen_at_wait(g.input(), wait);
    if (!screen) {
        std::cerr << g.name << " has no key wait " << wait << "\n";
        return 1;
    }
    if (!pc::headless::write_png(*screen, png)) {
        std::cerr << "cannot write " << png << "\n";
        return 1;
    }
    std::cout << png << ": " << g.name << " at key wait " << wait << ", " << digest(*screen)
              << "\n";
    return 0;
}

// The record of a golden game, as the game's journal keeps it: for
// quillmarsh --replay and the page's #replay= links.
int record(const GoldenGame& g, bool link) {
    Input input = g.input();
    input.journal = true;
    const Game game = play(input);
    const pc::ParsedRecord p = pc::parse_record(game.result.journal);
    if (!game.result.journal_finished || !p.record) {
        std::cerr << g.name << " keeps no finished record: " << p.message << "\n";
        return 1;
    }
    std::cout << (link ? pc::record_link(*p.record) + "\n" : game.result.journal);
    return 0;
}

// The journal of the longest game (replay/keys.h) at its last key wait, as
// a page would resume it: for bench/fast_forward_web.mjs.
int long_record() {
    Input input{kLongestGameSeed, longest_game_keys()};
    input.journal = true;
    std::string last;
    play(input, [&](const Result& so_far, const pc::Screen&, const KeyWaitInfo&) {
        last = so_far.journal;
    });
    std::cout << last;
    return last.empty() ? 1 : 0;
}

int find(std::int64_t from, std::int64_t count) {
    std::map<std::string, std::string> first;
    for (std::int64_t wall = from; wall < from + count; ++wall) {
        for (int players = 2; players <= 4; ++players) {
            const Game game = play({wall, game_keys(players)});
            const Transcript transcript = referee(game.result.out, players);
            if (!transcript.error.empty()) {
                std::cerr << "seed " << wall << ", " << players << " players: " << transcript.error
                          << "\n";
                return 1;
            }
            for (const std::string& s : scenarios(transcript))
                if (!first.count(s))
                    first[s] = std::to_string(wall) + ", " + std::to_string(players);
        }
    }
    for (const auto& [scenario, where] : first)
        std::printf("    {\"%s\", %s},\n", scenario.c_str(), where.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "write" && argc == 3) return write(argv[2]);
        if (mode == "new" && argc == 5)
            return bless(argv[4], new_golden_game(std::atoll(argv[2]), std::atoi(argv[3]))) ? 0 : 1;
        if (mode == "show" && argc == 3) return show(read_fixture(argv[2]));
        if (mode == "screen" && argc == 5)
            return screen(read_fixture(argv[2]), std::atoi(argv[3]), argv[4]);
        if (mode == "long-record" && argc == 2) return long_record();
        if (mode == "record" && argc == 3) return record(read_fixture(argv[2]), false);
        if (mode == "link" && argc == 3) return record(read_fixture(argv[2]), true);
        if (mode == "find" && argc == 4) return find(std::atoll(argv[2]), std::atoll(argv[3]));
    } catch (const std::exception& e) {
        std::cerr << "golden: " << e.what() << "\n";
        return 1;
    }
    std::cerr << "usage: golden write DIR | golden new WALL PLAYERS DIR | golden show FIXTURE |\n"
                 "       golden screen FIXTURE WAIT PNG | golden find FROM COUNT |\n"
                 "       golden record FIXTURE | golden link FIXTURE | golden long-record\n";
    return 2;
}
