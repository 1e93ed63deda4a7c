// The desktop program's command line: a new game (journalled), the last
// unfinished one resumed, or a record watched again.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/backend.h"
#include "platform/backends/sdl/journal.h"
#include "platform/record/record.h"

namespace pc::backend {
namespace {

const char* program = "quillmarsh";

constexpr const char* kUsage = "usage: quillmarsh [--resume | --replay FILE]\n"
                               "  --resume       go on with the last unfinished game\n"
                               "  --replay FILE  watch a recorded game again (q or Esc stops it)\n";

[[noreturn]] void usage(int status) {
    std::fputs(kUsage, status == 0 ? stdout : stderr);
    std::exit(status);
}

std::string read_whole(const char* path, bool& found) {
    std::ifstream file(path, std::ios::binary);
    found = static_cast<bool>(file);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A record's text, or a shared link (or its part after #replay=) in a file.
void watch_record(const char* path) {
    bool found = false;
    std::string text = read_whole(path, found);
    if (!found) {
        std::fprintf(stderr, "quillmarsh: cannot read %s: %s\n", path, std::strerror(errno));
        std::exit(1);
    }
    pc::ParsedRecord p = pc::parse_record(text);
    if (p.refusal == pc::Refusal::foreign) {
        std::string link = text.substr(0, text.find_last_not_of(" \n") + 1);
        if (const std::size_t at = link.find("#replay="); at != std::string::npos)
            link = link.substr(at + 8);
        if (const pc::ParsedRecord l = pc::parse_record_link(link); l.record) p = l;
    }
    if (!p.record) {
        std::fprintf(stderr, "quillmarsh: %s: %s\n", path, p.message.c_str());
        std::exit(1);
    }
    pc::watch(*p.record);
}

} // namespace

void start(int argc, char** argv) {
    if (argc > 0 && argv[0] != nullptr) program = argv[0];
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) usage(0);
    if (argc == 3 && std::strcmp(argv[1], "--replay") == 0) return watch_record(argv[2]);
    if (argc > 2 || (argc == 2 && std::strcmp(argv[1], "--resume") != 0)) usage(2);
    pc::start_journal();
    if (argc == 2)
        if (const auto record = sdl::take_last_unfinished()) pc::fast_forward(*record);
}

void keep_journal(const Record& record) {
    sdl::write_journal(record_text(record));
}

void finish_journal(const Record& record) {
    sdl::finish(record_text(record));
}

// The journal stays as it was, for a build that plays it; this window
// starts afresh at the title, as a program of its own.
void refuse_record(const std::string& why) {
    std::fprintf(stderr, "quillmarsh: %s\n", why.c_str());
    std::fflush(nullptr);
    char* const fresh[] = {const_cast<char*>(program), nullptr};
    ::execv("/proc/self/exe", fresh);
    std::fprintf(stderr, "quillmarsh: cannot start afresh: %s\n", std::strerror(errno));
    std::_Exit(1);
}

} // namespace pc::backend
