// The key wait the game blocks in, read from the game itself.
#pragma once

#include "server/game_process.h"

namespace rooms {

GameReport current_wait();

} // namespace rooms
