/* Asks the top-level window with the given title to close, the way the user's click on its close
 * button does.
 *   xclose TITLE        sends the window the WM_DELETE_WINDOW client message itself, as a window
 *                       manager does when its close button is clicked;
 *   xclose --all TITLE  the same, to every window with that title;
 *   xclose --wm TITLE   asks the running window manager to close the window (_NET_CLOSE_WINDOW,
 *                       what pagers and task bars send); the manager then sends WM_DELETE_WINDOW;
 *   xclose --wm-ready   exit status 0 once a window manager has announced itself.
 * Exit status 0 when a window was found (or a window manager runs), 1 when not, 2 on errors. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <cstring>

/* The first window with the title below w, or with `all` every one of them: found[] gets up to
 * `room` of them. Returns how many there are. */
static unsigned find(Display* dpy, Window w, const char* title, bool all, Window* found,
                     unsigned room) {
    unsigned count = 0;
    char* name = NULL;
    if (XFetchName(dpy, w, &name) && name) {
        int match = strcmp(name, title) == 0;
        XFree(name);
        if (match) {
            if (room > 0)
                found[0] = w;
            if (!all)
                return 1;
            count = 1;
        }
    }
    Window root, parent, *children = NULL;
    unsigned int childCount = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &childCount)) {
        for (unsigned int i = 0; i < childCount && (all || count == 0); ++i)
            count += find(dpy, children[i], title, all, found + (count < room ? count : room),
                          room > count ? room - count : 0);
        if (children)
            XFree(children);
    }
    return count;
}

/* The window a window property names, or 0. A window that has gone makes the request fail. */
static Window windowProperty(Display* dpy, Window w, Atom property) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = NULL;
    Window value = 0;
    if (XGetWindowProperty(dpy, w, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        type == XA_WINDOW && count == 1)
        value = *(Window*)data;
    if (data)
        XFree(data);
    XSync(dpy, False);
    return value;
}

static bool requestFailed = false;
static int noteError(Display*, XErrorEvent*) {
    requestFailed = true;
    return 0;
}

/* A running window manager that follows the desktop conventions names its check window on the
 * root, and the check window names itself: a name left behind by one that has ended does not. */
static bool windowManagerRuns(Display* dpy) {
    XSetErrorHandler(noteError);
    Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    Window named = windowProperty(dpy, DefaultRootWindow(dpy), check);
    return named != 0 && windowProperty(dpy, named, check) == named && !requestFailed;
}

int main(int argc, char** argv) {
    const bool viaManager = argc == 3 && strcmp(argv[1], "--wm") == 0;
    const bool every = argc == 3 && strcmp(argv[1], "--all") == 0;
    const bool managerReady = argc == 2 && strcmp(argv[1], "--wm-ready") == 0;
    if (argc != 2 && !viaManager && !every) {
        fprintf(stderr, "usage: xclose [--wm | --all] <window title> | xclose --wm-ready\n");
        return 2;
    }
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy)
        return 2;
    if (managerReady) {
        const bool runs = windowManagerRuns(dpy);
        XCloseDisplay(dpy);
        return runs ? 0 : 1;
    }
    Window windows[64];
    const unsigned found = find(dpy, DefaultRootWindow(dpy), argv[argc - 1], every, windows, 64);
    if (found == 0)
        return 1;
    for (unsigned i = 0; i < found && i < 64; ++i) {
        XEvent ev;
        memset(&ev, 0, sizeof ev);
        ev.xclient.type = ClientMessage;
        ev.xclient.window = windows[i];
        ev.xclient.format = 32;
        if (viaManager) {
            ev.xclient.message_type = XInternAtom(dpy, "_NET_CLOSE_WINDOW", False);
            ev.xclient.data.l[0] = CurrentTime;
            ev.xclient.data.l[1] = 2; /* on the user's direct request */
            XSendEvent(dpy, DefaultRootWindow(dpy), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        } else {
            ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
            ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
            ev.xclient.data.l[1] = CurrentTime;
            XSendEvent(dpy, windows[i], False, NoEventMask, &ev);
        }
    }
    XFlush(dpy);
    XCloseDisplay(dpy);
    return 0;
}
