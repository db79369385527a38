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

// How long a display may take to answer, in milliseconds.
static const int DISPLAY_ANSWER_MS = 3000;

// The drivers that draw on the terminal as text: never the game's screen.
static const char *const TEXT_DRIVERS[] = {"aalib", "caca"};

// A reason in words, grown as it is written. Plain C strings, so that the
// game needs nothing of the C++ library: loading it cost about 2 million
// instructions of every start-up on x86-64.
struct Reason {
    char *text;     // null or a string of `length` bytes
    size_t length;
    size_t capacity; // bytes allocated at text
};

// The reason the last call of platform_choose_display gave.
static Reason why;

// Makes room for `more` bytes and the end of the string in `r`.
static void make_room(Reason &r, size_t more)
{
    if (r.length + more < r.capacity)
        return;
    size_t capacity = (r.length + more + 1) * 2;
    char *grown = (char *)realloc(r.text, capacity);
    if (!grown)
        platform_exit(1, "Out of memory", "the display's reason");
    r.text = grown;
    r.capacity = capacity;
}

// Appends `text` to `r`.
static void add(Reason &r, const char *text)
{
    size_t size = strlen(text);
    make_room(r, size);
    memcpy(r.text + r.length, text, size + 1);
    r.length += size;
}

// Appends `text` (a variable's value) safe to print on a terminal: control
// bytes and bytes above 126 as \xNN, so that a value cannot recolour it.
static void add_shown(Reason &r, const char *text)
{
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        char one[8] = {(char)*p, 0};
        if (*p < 32 || *p > 126)
            snprintf(one, sizeof one, "\\x%02X", *p);
        add(r, one);
    }
}

// Starts `r` afresh with `text`.
static void say(Reason &r, const char *text)
{
    r.length = 0;
    add(r, text);
}

// Connects to the Unix socket at `path` (a leading '@' names an abstract
// one); the descriptor, or -1 with errno set.
static int connect_unix(const char *path)
{
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    size_t size = strlen(path);
    if (size >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(address.sun_path, path, size);
    if (path[0] == '@')
        address.sun_path[0] = 0;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, (struct sockaddr *)&address, (socklen_t)(offsetof(struct sockaddr_un, sun_path) + size)) != 0) {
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
static int connect_tcp(const char *host, int port)
{
    struct addrinfo hints = {}, *found = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    char service[16];
    snprintf(service, sizeof service, "%d", port);
    if (getaddrinfo(host, service, &hints, &found) != 0) {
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
    static Reason failure;
    say(failure, "cannot connect to it: ");
    add(failure, strerror(error));
    return failure.text;
}

// Sends `request` on `fd` and waits for any reply; closes `fd`. Null when
// the display answered, else why not.
static const char *await_answer(int fd, const void *request, size_t size)
{
    const char *reason = nullptr;
    if (send(fd, request, size, MSG_NOSIGNAL) != (ssize_t)size) {
        reason = strerror(errno);
    } else {
        struct pollfd wait_for = {fd, POLLIN, 0};
        int ready = poll(&wait_for, 1, DISPLAY_ANSWER_MS);
        char reply;
        if (ready == 0)
            reason = "it does not answer";
        else if (ready < 0 || recv(fd, &reply, 1, 0) != 1)
            reason = "it closed the connection without an answer";
    }
    close(fd);
    return reason;
}

// Connects to the X display of `host` (the part of DISPLAY before its last
// colon) and `number`: its socket, in the abstract namespace first, for a
// local one, else its TCP port; the descriptor, or -1 with errno set.
static int connect_x(const char *host, int number)
{
    if (host[0] && strcmp(host, "unix") != 0 && host[0] != '/')
        return connect_tcp(host, 6000 + number);
    // Paths are cut one byte past what a socket's address holds, which
    // connect_unix then refuses as too long, as it would the whole.
    char local[32], path[sizeof(sockaddr_un::sun_path) + 1];
    snprintf(local, sizeof local, "/tmp/.X11-unix/X%d", number);
    const char *named = host[0] == '/' ? host : local;
    snprintf(path, sizeof path, "@%s", named);
    int fd = connect_unix(path);
    if (fd >= 0)
        return fd;
    snprintf(path, sizeof path, "%s", named);
    return connect_unix(path);
}

// Whether the X display `name` (DISPLAY: [host]:N[.S]) answers the opening
// of a connection; null when it does, else why not. Any answer counts, a
// refusal for want of a key too: the game's own connection brings the key.
static const char *x_display_answers(const char *name)
{
    const char *colon = strrchr(name, ':');
    if (!colon || colon[1] < '0' || colon[1] > '9')
        return "it is not a display name of the form [host]:N";
    char *host = strndup(name, (size_t)(colon - name));
    if (!host)
        platform_exit(1, "Out of memory", "the display's name");
    int fd = connect_x(host, atoi(colon + 1));
    int error = errno;
    free(host);
    if (fd < 0)
        return connect_failure(error);
    // The connection's opening: little-endian, protocol 11.0, no key.
    static const unsigned char OPENING[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return await_answer(fd, OPENING, sizeof OPENING);
}

// Whether the Wayland display `name` (WAYLAND_DISPLAY, in XDG_RUNTIME_DIR
// unless a path) answers a round trip; null when it does, else why not.
static const char *wayland_display_answers(const char *name)
{
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    if (name[0] != '/' && !(runtime && runtime[0]))
        return "XDG_RUNTIME_DIR, the folder of its socket, is not set";
    char path[sizeof(sockaddr_un::sun_path) + 1];
    if (name[0] == '/')
        snprintf(path, sizeof path, "%s", name);
    else
        snprintf(path, sizeof path, "%s/%s", runtime, name);
    int fd = connect_unix(path);
    if (fd < 0)
        return connect_failure(errno);
    // wl_display.sync (object 1, request 0, 12 bytes) making callback 2:
    // the display answers with its done event. Host byte order, as Wayland's.
    uint32_t sync[3] = {1, (12u << 16) | 0u, 2};
    return await_answer(fd, sync, sizeof sync);
}

const char *platform_choose_display(bool wayland_drawn)
{
    const char *chosen = getenv("SDL_VIDEODRIVER");
    if (chosen && chosen[0]) {
        for (const char *text : TEXT_DRIVERS) {
            if (strcmp(chosen, text) == 0) {
                say(why, "SDL_VIDEODRIVER=");
                add(why, text);
                add(why, " draws on the terminal as text");
                return why.text;
            }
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
    const char *x_why = has_x ? x_display_answers(x) : "not set";
    if (has_x && !x_why) {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        return nullptr;
    }
    say(why, "no display answers: X (DISPLAY=");
    add_shown(why, has_x ? x : "");
    add(why, "): ");
    add(why, x_why);
    if (has_wayland && wayland_drawn) {
        const char *wayland_why = wayland_display_answers(wayland);
        if (!wayland_why) {
            setenv("SDL_VIDEODRIVER", "wayland", 1);
            return nullptr;
        }
        add(why, "; Wayland (WAYLAND_DISPLAY=");
        add_shown(why, wayland);
        add(why, "): ");
        add(why, wayland_why);
    } else if (has_wayland) {
        add(why, "; this game's SDL 1.2 draws only on X, not on Wayland");
    }
    return why.text;
}

#endif
