// The display the game draws on: one that answers, or none at all. Shared by
// the game (through its launcher) and the scripted player, before SDL starts,
// so that SDL never falls back to drawing text art on the terminal.
#include "platform/platform.h"

#ifdef __EMSCRIPTEN__

// The browser draws on its page's canvas, which is always there.
const char *platform_choose_display(bool)
{
    return nullptr;
}

#else

#include <errno.h>
#include <netdb.h>
#include <poll.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

// How long a display may take to answer, in milliseconds.
static const int DISPLAY_ANSWER_MS = 3000;

// The drivers that draw on the terminal as text: never the game's screen.
static const char *const TEXT_DRIVERS[] = {"aalib", "caca"};

// `text` (a variable's value) safe to print on a terminal: control bytes and
// bytes above 126 as \xNN, so that a value cannot recolour it.
static std::string shown(const char *text)
{
    std::string out;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        char escaped[8];
        if (*p < 32 || *p > 126)
            out += (snprintf(escaped, sizeof escaped, "\\x%02X", *p), escaped);
        else
            out += (char)*p;
    }
    return out;
}

// Connects to the Unix socket at `path` (a leading '@' names an abstract
// one); the descriptor, or -1 with errno set.
static int connect_unix(const std::string &path)
{
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(address.sun_path, path.data(), path.size());
    if (path[0] == '@')
        address.sun_path[0] = 0;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    socklen_t size = (socklen_t)(offsetof(struct sockaddr_un, sun_path) + path.size());
    if (connect(fd, (struct sockaddr *)&address, size) != 0) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Connects the non-blocking socket `fd` to `address` within the time a
// display has to answer, so that a host that drops the connection's packets
// is not waited for minutes; false with errno set when it does not connect.
static bool connected_in_time(int fd, const struct sockaddr *address, socklen_t size)
{
    if (connect(fd, address, size) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    struct pollfd wait_for = {fd, POLLOUT, 0};
    int ready = poll(&wait_for, 1, DISPLAY_ANSWER_MS);
    if (ready <= 0) {
        errno = ready == 0 ? ETIMEDOUT : errno;
        return false;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return false;
    errno = error;
    return error == 0;
}

// Connects to TCP port `port` of `host`; the descriptor, or -1 with errno set.
static int connect_tcp(const std::string &host, int port)
{
    struct addrinfo hints = {}, *found = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) {
        errno = EHOSTUNREACH;
        return -1;
    }
    int fd = -1;
    for (struct addrinfo *a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd >= 0 && !connected_in_time(fd, a->ai_addr, a->ai_addrlen)) {
            int error = errno;
            close(fd);
            fd = -1;
            errno = error;
        }
    }
    freeaddrinfo(found);
    return fd;
}

// Why a display's socket could not be reached, from the system's `error`.
static const char *connect_failure(int error)
{
    static std::string why;
    why = std::string("cannot connect to it: ") + strerror(error);
    return why.c_str();
}

// Sends `request` on `fd` and waits for any reply; closes `fd`. Null when
// the display answered, else why not.
static const char *await_answer(int fd, const void *request, size_t size)
{
    const char *why = nullptr;
    if (send(fd, request, size, MSG_NOSIGNAL) != (ssize_t)size) {
        why = strerror(errno);
    } else {
        struct pollfd wait_for = {fd, POLLIN, 0};
        int ready = poll(&wait_for, 1, DISPLAY_ANSWER_MS);
        char reply;
        if (ready == 0)
            why = "it does not answer";
        else if (ready < 0 || recv(fd, &reply, 1, 0) != 1)
            why = "it closed the connection without an answer";
    }
    close(fd);
    return why;
}

// Whether the X display `name` (DISPLAY: [host]:N[.S]) answers the opening
// of a connection; null when it does, else why not. Any answer counts, a
// refusal for want of a key too: the game's own connection brings the key.
static const char *x_display_answers(const std::string &name)
{
    size_t colon = name.rfind(':');
    if (colon == std::string::npos || colon + 1 >= name.size() || name[colon + 1] < '0' || name[colon + 1] > '9')
        return "it is not a display name of the form [host]:N";
    std::string host = name.substr(0, colon);
    int number = atoi(name.c_str() + colon + 1);
    int fd;
    if (host.empty() || host == "unix" || host[0] == '/') {
        std::string socket_path = host[0] == '/' ? host : "/tmp/.X11-unix/X" + std::to_string(number);
        fd = connect_unix("@" + socket_path);
        if (fd < 0)
            fd = connect_unix(socket_path);
    } else {
        fd = connect_tcp(host, 6000 + number);
    }
    if (fd < 0)
        return connect_failure(errno);
    // The connection's opening: little-endian, protocol 11.0, no key.
    static const unsigned char OPENING[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return await_answer(fd, OPENING, sizeof OPENING);
}

// Whether the Wayland display `name` (WAYLAND_DISPLAY, in XDG_RUNTIME_DIR
// unless a path) answers a round trip; null when it does, else why not.
static const char *wayland_display_answers(const std::string &name)
{
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    if (name[0] != '/' && !(runtime && runtime[0]))
        return "XDG_RUNTIME_DIR, the folder of its socket, is not set";
    int fd = connect_unix(name[0] == '/' ? name : std::string(runtime) + "/" + name);
    if (fd < 0)
        return connect_failure(errno);
    // wl_display.sync (object 1, request 0, 12 bytes) making callback 2:
    // the display answers with its done event. Host byte order, as Wayland's.
    uint32_t sync[3] = {1, (12u << 16) | 0u, 2};
    return await_answer(fd, sync, sizeof sync);
}

const char *platform_choose_display(bool wayland_drawn)
{
    static std::string why;
    const char *chosen = getenv("SDL_VIDEODRIVER");
    if (chosen && chosen[0]) {
        for (const char *text : TEXT_DRIVERS) {
            if (strcmp(chosen, text) == 0)
                return (why = std::string("SDL_VIDEODRIVER=") + text + " draws on the terminal as text").c_str();
        }
        return nullptr;
    }
    const char *x = getenv("DISPLAY");
    const char *wayland = getenv("WAYLAND_DISPLAY");
    bool has_x = x && x[0], has_wayland = wayland && wayland[0];
    if (!has_x && !has_wayland)
        return "no display: neither X (DISPLAY) nor Wayland (WAYLAND_DISPLAY) is set, so the game cannot open its "
               "window";
    if (!has_x && !wayland_drawn)
        return "no X display (DISPLAY is not set), and this game's SDL 1.2 draws only on X";
    why = "no display answers:";
    const char *x_why = has_x ? x_display_answers(x) : "not set";
    if (has_x && !x_why) {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        return nullptr;
    }
    why += std::string(" X (DISPLAY=") + (has_x ? shown(x) : "") + "): " + x_why;
    if (has_wayland && wayland_drawn) {
        const char *wayland_why = wayland_display_answers(wayland);
        if (!wayland_why) {
            setenv("SDL_VIDEODRIVER", "wayland", 1);
            return nullptr;
        }
        why += std::string("; Wayland (WAYLAND_DISPLAY=") + shown(wayland) + "): " + wayland_why;
    } else if (has_wayland) {
        why += "; this game's SDL 1.2 draws only on X, not on Wayland";
    }
    return why.c_str();
}

#endif
