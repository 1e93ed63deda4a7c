// The speaker's timeline: what it played, stretch by stretch, as the golden
// games keep it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/speaker/timer.h"
#include "replay/replay.h"

namespace replay {

// The recorded changes without the calls that changed nothing.
inline std::vector<SpeakerChange> changes(const std::vector<SpeakerChange>& recorded) {
    std::vector<SpeakerChange> out;
    std::uint32_t now = 0;
    for (const SpeakerChange& c : recorded) {
        if (c.divisor == now) continue;
        out.push_back(c);
        now = c.divisor;
    }
    return out;
}

inline std::uint32_t divisor_of(unsigned hz) {
    return 1193181u / hz;
}

// One stretch of one pitch (divisor 0: silence), as long as it lasted.
struct Segment {
    std::int64_t start, length;
    std::uint32_t divisor;
};

inline std::vector<Segment> timeline(const Result& r) {
    const std::vector<SpeakerChange> c = changes(r.speaker);
    std::vector<Segment> out;
    for (std::size_t i = 0; i < c.size(); ++i) {
        const std::int64_t end = i + 1 < c.size() ? c[i + 1].ms : r.end_ms;
        out.push_back({c[i].ms, end - c[i].ms, c[i].divisor});
    }
    return out;
}

inline std::string format_timeline(const Result& r) {
    std::string text;
    char line[80];
    for (const Segment& s : timeline(r)) {
        if (s.divisor == 0)
            std::snprintf(line, sizeof line, "%lld %lld off\n", static_cast<long long>(s.start),
                          static_cast<long long>(s.length));
        else
            std::snprintf(line, sizeof line, "%lld %lld tone %.1f Hz (divisor %u)\n",
                          static_cast<long long>(s.start), static_cast<long long>(s.length),
                          static_cast<double>(pc::speaker::kTimerHz) / s.divisor, s.divisor);
        text += line;
    }
    return text;
}
} // namespace replay
