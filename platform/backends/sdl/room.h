// The window as a device of an online room (quillmarsh --join): the room's
// keys are the only keys the game reads, this device's keys go to the room
// only at its own seat's key waits, the game catches up with no waits and
// no sound while it is behind the room, the dice's seed is the room's, and
// the window's title says this device's seat and whose turn it is. The
// network's news wakes a key wait through an SDL event (or, with no SDL
// events, a descriptor), so a key wait still blocks in the OS.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "platform/backends/sdl/keys.h"
#include "platform/backends/sdl/room_link.h"

namespace pc::sdl {

// The exit statuses of a --join that cannot get in (dist/quillmarsh.6).
inline constexpr int kBadLinkStatus = 3;
inline constexpr int kRoomRefusedStatus = 4;
inline constexpr int kNoServerStatus = 5;
inline constexpr int kCertificateStatus = 6;

// Connects to the room and blocks until this device is in it and knows
// the room's game, or ends the program saying why on stderr. program and
// name are the command line's, for a window started afresh on the room's
// next game.
void join_room(const RoomAddress& address, const std::string& name, const char* program);

bool in_room();

// A key on this device's keyboard or controller: the game's, or, in a
// room, the room's to take where it is this device's turn.
void typed(const KeyCodes& keys);

// What came from the room: its keys typed ahead for the game, the title.
// Every wait for input takes it first; true when keys were typed ahead
// (the wait then ends at once: the game has keys to read).
bool take_room_news();
// True for the SDL event that says news came (then taken).
bool room_news_event(const SDL_Event& event);
// Readable while news waits, for waits without SDL's events; -1 outside a room.
int room_news_fd();

// The seed the room's game starts from, for time().
std::int64_t room_seed_seconds();

// The window opened (SDL's events run) or is about to close.
void room_window_opened();
void room_window_closing();

// The program ends: the room's connection is closed cleanly (this device's
// seats stay its own, to come back to).
void leave_room_connection();

} // namespace pc::sdl
