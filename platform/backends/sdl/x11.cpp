#include "platform/backends/sdl/x11.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <string>

#include "platform/backend.h"
#include "platform/backends/sdl/audio.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace pc::sdl {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

Display* watched_display = nullptr;
Window watched = 0;
bool gone = false;
int (*next_handler)(Display*, XErrorEvent*) = nullptr;

bool x11_info(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
           info.subsystem == SDL_SYSWM_X11;
}

// Xlib's own handler prints the error and ends the program with status 1.
// An error about the watched window means it is gone: the game is asked to
// end, and what SDL still does with the window and its resources until the
// display closes (drawing, freeing, destroying) fails quietly.
int on_error(Display* display, XErrorEvent* error) {
    const bool about_window = watched != 0 && error->resourceid == watched &&
                              (error->error_code == BadWindow || error->error_code == BadDrawable);
    if (about_window || gone) {
        if (!gone) {
            sdl::end_asked();
            request_quit();
        }
        gone = true;
        return 0;
    }
    return next_handler != nullptr ? next_handler(display, error) : 0;
}

// Called as SDL queues each event, before SDL itself acts on the X event
// (some of what it does then fails, once the window is gone).
int on_event(void*, SDL_Event* event) {
    if (event->type != SDL_SYSWMEVENT || event->syswm.msg == nullptr ||
        event->syswm.msg->subsystem != SDL_SYSWM_X11)
        return 0;
    const XEvent& x = event->syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && watched != 0 && x.xdestroywindow.window == watched && !gone) {
        gone = true;
        sdl::end_asked();
        request_quit();
    }
    return 0;
}

} // namespace

// Before SDL's video starts, so that SDL's own handler (which restores
// the display's modes) passes errors on to this one, and puts this one back
// when it quits: errors of SDL's last requests arrive as it closes the
// connection.
void catch_x11_errors() {
    static bool caught = false;
    if (caught) return;
    caught = true;
    next_handler = XSetErrorHandler(on_error);
}

void watch_x11_window(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11_info(window, info)) return;
    watched_display = info.info.x11.display;
    watched = info.info.x11.window;
    gone = false;
    // DestroyNotify reaches SDL (its window selects StructureNotifyMask), which
    // passes it on only as a window-system event.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_AddEventWatch(on_event, nullptr);
}

void stop_watching_x11_window() {
    SDL_DelEventWatch(on_event, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
    // SDL hides a window before destroying it and waits, without a time
    // limit, for its UnmapNotify, which a destroyed window never sends: the
    // event it waits for is put at the head of Xlib's queue.
    if (gone && watched_display != nullptr) {
        XEvent unmapped{};
        unmapped.xunmap.type = UnmapNotify;
        unmapped.xunmap.display = watched_display;
        unmapped.xunmap.event = watched;
        unmapped.xunmap.window = watched;
        XPutBackEvent(watched_display, &unmapped);
    }
    // The handler stays: SDL's destruction of a window already gone still
    // fails, and the errors arrive later.
}

bool x11_window_gone() {
    return gone;
}

bool x11_without_window_manager(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11_info(window, info)) return false;
    Display* display = info.info.x11.display;
    // An ICCCM window manager owns the selection WM_Sn of its screen n.
    const std::string name = "WM_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.c_str(), False);
    return XGetSelectionOwner(display, selection) == None;
}

void name_x11_window(SDL_Window* window, const std::string& utf8) {
    SDL_SysWMinfo info;
    if (!x11_info(window, info) || gone) return;
    Display* display = info.info.x11.display;
    const Atom utf8_string = XInternAtom(display, "UTF8_STRING", False);
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const int length = static_cast<int>(utf8.size());
    XChangeProperty(display, info.info.x11.window, XInternAtom(display, "_NET_WM_NAME", False),
                    utf8_string, 8, PropModeReplace, bytes, length);
    const bool ascii =
        std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; });
    if (!ascii)
        XChangeProperty(display, info.info.x11.window, XA_WM_NAME, utf8_string, 8, PropModeReplace,
                        bytes, length);
    XFlush(display);
}

#else // built without X11

void catch_x11_errors() {}
void watch_x11_window(SDL_Window*) {}
void stop_watching_x11_window() {}
bool x11_window_gone() {
    return false;
}
bool x11_without_window_manager(SDL_Window*) {
    return false;
}
void name_x11_window(SDL_Window*, const std::string&) {}

#endif

} // namespace pc::sdl
