// The desktop program's command line: a new game (journalled), the last
// unfinished one resumed, or a record watched again.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/backends/sdl/files.h"
#include "platform/backends/sdl/journal.h"
#include "platform/record/record.h"

namespace pc::backend {
namespace {

const char* program = "quillmarsh";
const char* watched = nullptr; // the file given to --replay
std::string resumed;           // the journal --resume took

constexpr const char* kUsage = "usage: quillmarsh [--resume | --replay FILE]\n"
                               "  --resume       go on with the last unfinished game\n"
                               "  --replay FILE  watch a recorded game again (q or Esc stops it)\n";

[[noreturn]] void usage(int status) {
    std::fputs(kUsage, status == 0 ? stdout : stderr);
    std::exit(status);
}

// A record's text, or a shared link (or its part after #replay=) in a file.
void watch_record(const char* path) {
    const sdl::FileText file = sdl::read_record_file(path);
    if (!file.read) {
        std::fprintf(stderr, "quillmarsh: %s %s\n", path, file.fault.c_str());
        std::exit(1);
    }
    const ParsedRecord p = parse_shared_record(file.text);
    if (!p.record) {
        std::fprintf(stderr, "quillmarsh: %s: %s\n", path, p.message.c_str());
        std::exit(1);
    }
    watched = path;
    pc::watch(*p.record);
}

// This program again from the start, as a program of its own.
[[noreturn]] void start_again(bool resume) {
    std::fflush(nullptr);
    char resume_option[] = "--resume";
    char* const again[] = {const_cast<char*>(program), resume ? resume_option : nullptr, nullptr};
    ::execv("/proc/self/exe", again);
    std::fprintf(stderr, "quillmarsh: cannot start afresh: %s\n", std::strerror(errno));
    std::_Exit(1);
}

} // namespace

void start(int argc, char** argv) {
    if (argc > 0 && argv[0] != nullptr) program = argv[0];
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) usage(0);
    if (argc == 3 && std::strcmp(argv[1], "--replay") == 0) return watch_record(argv[2]);
    if (argc > 2 || (argc == 2 && std::strcmp(argv[1], "--resume") != 0)) usage(2);
    pc::start_journal();
    if (argc == 2) {
        if (const auto record = sdl::take_last_unfinished()) {
            resumed = sdl::journal_file();
            pc::fast_forward(*record);
        }
    }
}

void keep_journal(const Record& record) {
    sdl::write_journal(record);
}

void finish_journal(const Record& record) {
    sdl::finish(record);
}

// A watched record that parts from this build ends the program with status
// 1, as a record refused at once does. A resumed journal that does is set
// aside and the game before it resumed instead, in a program of its own; one
// of a game that had ended is among the finished ones already.
void refuse_record(const std::string& why) {
    if (watched != nullptr) {
        std::fprintf(stderr, "quillmarsh: %s: %s\n", watched, why.c_str());
        close_display();
        terminate(1);
    }
    std::fprintf(stderr, "quillmarsh: %s: %s\n", resumed.c_str(), why.c_str());
    start_again(sdl::set_aside_refused());
}

} // namespace pc::backend
