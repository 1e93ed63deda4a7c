// The golden games of the game tests: writes their fixtures, shows one game
// move by move for review, and finds seeds that reach the rarer scenarios.
//   golden write DIR           writes DIR/<game>.stdout and DIR/<game>.txt
//   golden show WALL PLAYERS   prints the game's messages with the positions
//   golden find FROM COUNT     the first of COUNT seeds from FROM reaching each scenario
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "tests/game/harness.h"

using namespace game_test;

namespace {

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    return static_cast<bool>(file);
}

int write(const std::string& dir) {
    for (const GoldenGame& g : golden_games()) {
        const Game game = play(g.wall_seconds, game_keys(g.players));
        const Replay replay = referee(game.result.out, g.players);
        if (!game.result.exited || !replay.won || !replay.error.empty()) {
            std::cerr << g.name() << ": the game did not end in a win: " << replay.error << "\n";
            return 1;
        }
        if (!write_file(dir + "/" + g.name() + ".stdout", game.result.out) ||
            !write_file(dir + "/" + g.name() + ".txt", golden_text(g, game))) {
            std::cerr << "cannot write into " << dir << "\n";
            return 1;
        }
        std::cout << g.name() << ": " << replay.events.size() << " messages, " << game.result.end_ms
                  << " ms\n";
    }
    return 0;
}

const char* kind_name(Kind k) {
    switch (k) {
    case Kind::roll_prompt:
        return "prompt";
    case Kind::roll:
        return "roll";
    case Kind::shortcut:
        return "short-cut";
    case Kind::card_prompt:
        return "card?";
    case Kind::card:
        return "card";
    case Kind::win:
        return "win";
    }
    return "?";
}

int show(std::int64_t wall, int players) {
    const Game game = play(wall, game_keys(players));
    const Replay replay = referee(game.result.out, players);
    const std::vector<std::string> msgs = messages(game.result.out);
    for (std::size_t i = 0; i < replay.events.size(); ++i) {
        const Event& e = replay.events[i];
        std::printf("%4zu P%d %-9s %2d -> %2d  [%2d %2d %2d %2d]  |%s|\n", i, e.player,
                    kind_name(e.kind), e.from, e.to, e.pl[1], e.pl[2], e.pl[3], e.pl[4],
                    msgs[i].c_str());
    }
    std::printf("tail |%s| exited %d status %d end %lld ms; pl %d %d %d %d; referee: %s\n",
                replay.tail.c_str(), game.result.exited, game.result.status,
                static_cast<long long>(game.result.end_ms), game.pl[1], game.pl[2], game.pl[3],
                game.pl[4], replay.error.empty() ? "ok" : replay.error.c_str());
    std::cout << format_timeline(game.result);
    return 0;
}

int find(std::int64_t from, std::int64_t count) {
    std::map<std::string, std::string> first;
    for (std::int64_t wall = from; wall < from + count; ++wall) {
        for (int players = 2; players <= 4; ++players) {
            const Game game = play(wall, game_keys(players));
            const Replay replay = referee(game.result.out, players);
            if (!replay.error.empty()) {
                std::cerr << "seed " << wall << ", " << players << " players: " << replay.error
                          << "\n";
                return 1;
            }
            for (const std::string& s : scenarios(replay))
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
    if (mode == "write" && argc == 3) return write(argv[2]);
    if (mode == "show" && argc == 4) return show(std::atoll(argv[2]), std::atoi(argv[3]));
    if (mode == "find" && argc == 4) return find(std::atoll(argv[2]), std::atoll(argv[3]));
    std::cerr << "usage: golden write DIR | golden show WALL PLAYERS | golden find FROM COUNT\n";
    return 2;
}
