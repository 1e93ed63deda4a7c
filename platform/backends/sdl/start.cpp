// The desktop program's command line: a new game (journalled), the last
// unfinished one resumed, a record watched again, or a place in an online
// room (room.h), whose game is the room's to keep.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/backend.h"
#include "platform/backends/sdl/files.h"
#include "platform/backends/sdl/journal.h"
#include "platform/backends/sdl/room.h"
#include "platform/backends/sdl/room_state.h"
#include "platform/record/record.h"

namespace pc::backend {
namespace {

const char* program = "quillmarsh";
const char* watched = nullptr; // the file given to --replay
std::string resumed;           // the journal --resume took

constexpr const char* kUsage =
    "usage: quillmarsh [--resume | --replay FILE | --join LINK [--name NAME]\n"
    "                   | --join CODE --server URL [--name NAME]]\n"
    "  --resume          go on with the last unfinished game\n"
    "  --replay FILE     watch a recorded game again (q or Esc stops it)\n"
    "  --join LINK       play in the online room of a link (https://.../#room=...)\n"
    "  --join CODE       ... or of an invite code (K7QM-X3PA), with --server URL,\n"
    "  --server URL      the address of the page of the room's server\n"
    "  --name NAME       the name the room shows for this player\n";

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

[[noreturn]] void bad_link(const std::string& why) {
    std::fprintf(stderr, "quillmarsh: --join: %s\n", why.c_str());
    std::exit(sdl::kBadLinkStatus);
}

// --join LINK, or --join CODE --server URL, and --name NAME, in any order.
bool join(int argc, char** argv) {
    const char* link = nullptr;
    const char* server = nullptr;
    const char* name = nullptr;
    for (int i = 1; i < argc; i += 2) {
        const std::string_view option = argv[i];
        const char** value = option == "--join"     ? &link
                             : option == "--server" ? &server
                             : option == "--name"   ? &name
                                                    : nullptr;
        if (value == nullptr || *value != nullptr || i + 1 >= argc) return false;
        *value = argv[i + 1];
    }
    if (link == nullptr) return false;
    std::string why;
    const auto player = sdl::player_name(name != nullptr ? name : "", why);
    if (!player) {
        std::fprintf(stderr, "quillmarsh: --name: %s\n", why.c_str());
        std::exit(2);
    }
    const sdl::LinkReading read =
        server != nullptr ? sdl::read_invite(link, server) : sdl::read_room_link(link);
    if (!read.address) {
        const bool a_code = server == nullptr && std::strchr(link, '/') == nullptr;
        bad_link(a_code ? "an invite code needs the address of its server (--server URL)"
                        : read.why);
    }
    sdl::join_room(*read.address, *player, program);
    return true;
}

bool asks_join(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--join") == 0) return true;
    return false;
}

} // namespace

void start(int argc, char** argv) {
    if (argc > 0 && argv[0] != nullptr) program = argv[0];
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) usage(0);
    if (argc == 3 && std::strcmp(argv[1], "--replay") == 0) return watch_record(argv[2]);
    if (asks_join(argc, argv)) {
        if (!join(argc, argv)) usage(2);
        return;
    }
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
