// Thousands of whole games with seeds and key streams drawn from a fixed
// generator: every game must end with status 0 and a transcript made only of
// the game's own messages, the farewell last.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "game/key_waits.h"
#include "replay/replay.h"

namespace {

constexpr int kGames = 10000;
constexpr int kKeysPerGame = 3000; // far more than any game needs

// A key stream as players type it: mostly ordinary keys, some two-code keys,
// q or Q rarely; the player count comes after some noise.
replay::Input random_script(std::mt19937& gen) {
    replay::Input script;
    script.wall_seconds = std::uniform_int_distribution<std::int64_t>(0, 2'000'000'000)(gen);
    std::uniform_int_distribution<int> noise(0, 255);
    for (int i = std::uniform_int_distribution<int>(0, 3)(gen); i > 0; --i) {
        int k = noise(gen);
        if (k < '2' || k > '4') script.keys.push_back(k);
    }
    script.keys.push_back('2' + std::uniform_int_distribution<int>(0, 2)(gen));
    std::uniform_int_distribution<int> kind(0, 999);
    const int scans[] = {59, 68, 71, 72, 73, 75, 77, 79, 80, 82, 83, 133, 134};
    while (script.keys.size() < kKeysPerGame) {
        int k = kind(gen);
        if (k < 2) {
            script.keys.push_back(k ? 'q' : 'Q');
        } else if (k < 40) {
            script.keys.push_back(0);
            script.keys.push_back(scans[k % std::size(scans)]);
        } else {
            int code = std::uniform_int_distribution<int>(1, 255)(gen);
            if (code == 'q' || code == 'Q') code = ' ';
            script.keys.push_back(code);
        }
    }
    return script;
}

// Every message the game can write (game/key_waits.h), with each number it
// can carry: a player 1-4 or a die 1-6.
bool well_formed(const std::string& message) {
    static const std::set<std::string> kMessages = [] {
        std::set<std::string> all;
        for (int k = 1; k <= 4; ++k) {
            all.insert(quill::message_text(quill::kRollPrompt, k));
            all.insert(quill::message_text(quill::kWinMessage, k));
            for (const quill::Message& m : quill::kShortcutMessages)
                all.insert(quill::message_text(m, k));
        }
        for (int d = 1; d <= 6; ++d)
            all.insert(quill::message_text(quill::kRollReport, d));
        all.insert(quill::message_text(quill::kCardPrompt));
        for (const quill::Message& m : quill::kCardMessages)
            all.insert(quill::message_text(m));
        return all;
    }();
    return kMessages.count(message) == 1;
}

TEST(Soak, EveryGameEndsCleanlyWithWellFormedMessages) {
    std::mt19937 gen(20261220);
    const std::string farewell = quill::kFarewell;
    for (int game = 0; game < kGames; ++game) {
        const replay::Input script = random_script(gen);
        const replay::Result r = replay::play(script).result;
        SCOPED_TRACE("game " + std::to_string(game) + ", wall_seconds " +
                     std::to_string(script.wall_seconds));
        ASSERT_TRUE(r.exited) << r.error;
        ASSERT_EQ(r.status, 0);
        ASSERT_GE(r.out.size(), farewell.size());
        ASSERT_EQ(r.out.substr(r.out.size() - farewell.size()), farewell);
        std::string body = r.out.substr(0, r.out.size() - farewell.size());
        std::size_t start = 0;
        for (std::size_t cr = body.find('\r'); cr != std::string::npos;
             start = cr + 1, cr = body.find('\r', start)) {
            ASSERT_TRUE(well_formed(body.substr(start, cr - start)))
                << '"' << body.substr(start, cr - start) << '"';
        }
        ASSERT_EQ(start, body.size()) << "text after the last carriage return";
    }
}

} // namespace
