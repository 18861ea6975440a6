/* Puts texts on the X CLIPBOARD selection and serves them, saying when each took effect:
 * the latency benchmark's clock starts the moment the X server made this program the owner.
 *
 *   bench_clip_owner        (DISPLAY from the environment)
 *
 * stdin: one text per line. stdout: "owned BEFORE AFTER" for each, in Unix seconds: the X
 * server took the ownership between the two (the round trip that confirmed it). Serves
 * TARGETS, UTF8_STRING, STRING and TEXT until stdin ends. */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (double)t.tv_sec + t.tv_nsec / 1e9;
}

static Display *display;
static Window window;
static Atom clipboard, targets, utf8, text_atom;
static char *current;
static size_t current_size;

static void answer(const XSelectionRequestEvent *request) {
    XSelectionEvent reply;
    memset(&reply, 0, sizeof reply);
    reply.type = SelectionNotify;
    reply.display = request->display;
    reply.requestor = request->requestor;
    reply.selection = request->selection;
    reply.target = request->target;
    reply.time = request->time;
    reply.property = None;
    Atom property = request->property != None ? request->property : request->target;
    if (request->selection == clipboard && current) {
        if (request->target == targets) {
            Atom offered[] = {targets, utf8, XA_STRING, text_atom};
            XChangeProperty(display, request->requestor, property, XA_ATOM, 32, PropModeReplace,
                            (unsigned char *)offered, 4);
            reply.property = property;
        } else if (request->target == utf8 || request->target == XA_STRING ||
                   request->target == text_atom) {
            XChangeProperty(display, request->requestor, property,
                            request->target == text_atom ? XA_STRING : request->target, 8,
                            PropModeReplace, (unsigned char *)current, (int)current_size);
            reply.property = property;
        }
    }
    XSendEvent(display, request->requestor, False, 0, (XEvent *)&reply);
    XFlush(display);
}

static void drain_events(void) {
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionRequest) answer(&event.xselectionrequest);
    }
}

int main(void) {
    display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "bench_clip_owner: cannot open the display\n");
        return 1;
    }
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    clipboard = XInternAtom(display, "CLIPBOARD", False);
    targets = XInternAtom(display, "TARGETS", False);
    utf8 = XInternAtom(display, "UTF8_STRING", False);
    text_atom = XInternAtom(display, "TEXT", False);
    XSync(display, False);

    char *line = NULL;
    size_t capacity = 0;
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
    for (;;) {
        drain_events();
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) drain_events();
        if (!fds[0].revents) continue;
        ssize_t n = getline(&line, &capacity, stdin);
        if (n < 0) break;
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
        free(current);
        current = strdup(line);
        current_size = (size_t)n;
        const double before = now_seconds();
        XSetSelectionOwner(display, clipboard, window, CurrentTime);
        const int owned = XGetSelectionOwner(display, clipboard) == window;
        const double after = now_seconds();
        printf(owned ? "owned %.6f %.6f\n" : "refused %.6f %.6f\n", before, after);
        fflush(stdout);
    }
    free(line);
    free(current);
    XCloseDisplay(display);
    return 0;
}
