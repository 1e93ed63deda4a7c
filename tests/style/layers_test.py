#!/usr/bin/env python3
"""The layer rules of check_layers.py on a table of includes, each as its
file would write it: what each layer may and may not include, in both
include forms, against this repository's own files."""
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(Path(__file__).parent))
from check_layers import allowed  # noqa: E402

ROOT = Path(sys.argv[1])

CASES = [
    # (file, header, may include)
    ("game/qt.cpp", "SDL.h", False),
    ("game/qt.cpp", "emscripten.h", False),
    ("game/qt.cpp", "platform/backend.h", False),
    ("game/qt.cpp", "platform/pc.h", True),
    ("game/qt.cpp", "board/board.h", True),
    ("game/qt.cpp", "cstdint", True),
    ("platform/services/clock.cpp", "platform/backends/sdl/audio.h", False),
    ("platform/services/clock.cpp", "SDL.h", False),
    ("platform/services/clock.cpp", "platform/backend.h", True),
    ("platform/services/clock.cpp", "platform/services/internal.h", True),
    ("platform/services/clock.cpp", "game/game.h", False),
    ("platform/graphics/screen.cpp", "board/board.h", False),
    ("platform/graphics/screen.cpp", "platform/services/internal.h", False),
    ("platform/graphics/screen.cpp", "platform/speaker/timer.h", False),
    ("platform/graphics/screen.cpp", "platform/fonts/fonts.h", True),
    ("platform/backends/sdl/input.cpp", "SDL.h", True),
    ("platform/backends/sdl/input.cpp", "emscripten.h", False),
    ("platform/backends/sdl/input.cpp", "platform/backends/web/page.h", False),
    ("platform/backends/sdl/input.cpp", "platform/services/internal.h", False),
    ("platform/backends/sdl/input.cpp", "platform/testing.h", False),
    ("platform/backends/sdl/gamepad_plugs.cpp", "libudev.h", True),
    ("platform/backends/sdl/room_client.cpp", "boost/beast/websocket.hpp", True),
    ("platform/backends/sdl/room_client.cpp", "openssl/ssl.h", True),
    ("platform/backends/sdl/room_state.cpp", "nlohmann/json.hpp", True),
    ("platform/backends/web/page.cpp", "boost/beast/websocket.hpp", False),
    ("platform/backends/headless/input.cpp", "nlohmann/json.hpp", False),
    ("platform/services/clock.cpp", "libudev.h", False),
    ("platform/backends/web/input.cpp", "emscripten.h", True),
    ("platform/backends/web/input.cpp", "SDL.h", False),
    ("platform/backends/web/input.cpp", "game/key_waits.h", True),
    ("platform/backends/web/input.cpp", "game/game.h", False),
    ("platform/backends/headless/input.cpp", "platform/testing.h", True),
    ("platform/backends/headless/input.cpp", "SDL.h", False),
    ("game/key_waits.h", "platform/pc.h", False),
    ("game/key_waits.h", "string_view", True),
    ("replay/replay.cpp", "tests/game/harness.h", False),
    ("platform/services/journal.cpp", "platform/record/record.h", True),
    ("platform/backends/sdl/journal.h", "platform/record/record.h", True),
    ("platform/backends/web/records.cpp", "platform/record/record.h", True),
    ("game/qt.cpp", "platform/record/record.h", False),
    ("platform/graphics/screen.cpp", "platform/record/sha256.h", False),
    ("platform/record/record.h", "game/key_waits.h", True),
    ("platform/record/record.h", "platform/record/sha256.h", True),
    ("platform/record/record.cpp", "platform/pc.h", False),
    ("platform/record/record.cpp", "replay/replay.h", False),
    ("platform/record/record.cpp", "openssl/evp.h", False),
    ("platform/services/journal.cpp", "replay/replay.h", False),
    ("platform/backends/sdl/journal.cpp", "replay/golden.h", False),
    ("replay/replay.cpp", "platform/record/sha256.h", True),
    ("replay/replay.cpp", "openssl/evp.h", False),
    ("replay/replay.cpp", "SDL.h", False),
    ("tests/records/record_test.cpp", "openssl/evp.h", True),
    ("tools/golden.cpp", "emscripten.h", False),
    ("tests/game/golden_test.cpp", "tests/game/harness.h", True),
    ("tests/game/golden_test.cpp", "gtest/gtest.h", True),
    ("bench/game_bench.cpp", "benchmark/benchmark.h", True),
    ("bench/room_game_bench.cpp", "server/game_process.h", True),
    ("bench/game_bench.cpp", "tests/server/helpers.h", False),
    ("server/hub.cpp", "boost/asio/read.hpp", True),
    ("server/hub.cpp", "game/key_waits.h", True),
    ("server/hub.cpp", "SDL.h", False),
    ("server/hub.cpp", "tests/game/harness.h", False),
    ("platform/services/clock.cpp", "curl/curl.h", False),  # on no layer's list
]


def main():
    wrong = []
    for path, header, may in CASES:
        why = allowed(path, header, (ROOT / header).is_file())
        if (why is None) != may:
            wrong.append(f"{path} including {header}: {'refused' if why else 'allowed'}"
                         + (f" ({why})" if why else ""))
    print("\n".join(wrong) if wrong else f"{len(CASES)} includes judged as the layers say")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
