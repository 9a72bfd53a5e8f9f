// Time from a key press to a change of the screen in a region (the on-screen display appearing),
// for two windows in alternation: the key is sent through the XTEST extension with the pointer
// over the window (no window manager: the focus follows the pointer), and the region is read
// back with XGetImage until it differs from what it was before the key.
// usage: osd_latency TRIALS A_X,A_Y,A_W,A_H,A_KEY B_X,B_Y,B_W,B_H,B_KEY
// Prints one line per trial ("a 12.3" / "b 45.6", milliseconds) and the medians and their ratio.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// libXtst has no headers installed here; its one call used is declared as it is defined.
extern int XTestFakeKeyEvent(Display*, unsigned int keycode, Bool is_press, unsigned long delay);
extern int XTestFakeButtonEvent(Display*, unsigned int button, Bool is_press, unsigned long delay);

typedef struct {
    int x, y, w, h;
    char key[32];
} Target;

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int Parse(const char* s, Target* t) {
    return sscanf(s, "%d,%d,%d,%d,%31s", &t->x, &t->y, &t->w, &t->h, t->key) == 5;
}

static int Same(XImage* a, XImage* b) {
    return memcmp(a->data, b->data, (size_t)a->bytes_per_line * a->height) == 0;
}

static double Trial(Display* d, Window root, const Target* t) {
    // A click gives the window the keyboard (there is no window manager to do it).
    XWarpPointer(d, None, root, 0, 0, 0, 0, t->x + t->w / 2, t->y + t->h + 60);
    XSync(d, False);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    // A program that took the focus for itself (Qt does without a window manager) keeps it from
    // the next one: the keyboard goes back to following the pointer.
    XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    usleep(400000);
    usleep(50000);
    XImage* before = XGetImage(d, root, t->x, t->y, t->w, t->h, AllPlanes, ZPixmap);
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(t->key));
    const double start = Now();
    if (getenv("KEY_BY_XDOTOOL")) {
        // xdotool's own start is counted too, the same for both programs.
        char command[64];
        snprintf(command, sizeof command, "xdotool key %s &", t->key);
        if (system(command) != 0) return -1;
    } else {
        XTestFakeKeyEvent(d, code, True, 0);
        XTestFakeKeyEvent(d, code, False, 0);
        XFlush(d);
    }
    double took = -1;
    while (Now() - start < 3000) {
        XImage* now = XGetImage(d, root, t->x, t->y, t->w, t->h, AllPlanes, ZPixmap);
        const int same = Same(before, now);
        XDestroyImage(now);
        if (!same) {
            took = Now() - start;
            break;
        }
    }
    XDestroyImage(before);
    // Both displays go after a second or two: the next trial starts from a clean picture.
    usleep(2500000);
    return took;
}

static int Cmp(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

static double Median(double* v, int n) {
    qsort(v, n, sizeof *v, Cmp);
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int main(int argc, char** argv) {
    Target a, b;
    if (argc != 4 || !Parse(argv[2], &a) || !Parse(argv[3], &b)) {
        fprintf(stderr, "usage: osd_latency TRIALS X,Y,W,H,KEY X,Y,W,H,KEY\n");
        return 2;
    }
    const int trials = atoi(argv[1]);
    Display* d = XOpenDisplay(NULL);
    if (!d || trials < 1) return 1;
    const Window root = DefaultRootWindow(d);
    double* ta = calloc(trials, sizeof *ta);
    double* tb = calloc(trials, sizeof *tb);
    double* ratio = calloc(trials, sizeof *ratio);
    for (int i = 0; i < trials; ++i) {
        ta[i] = Trial(d, root, &a);
        tb[i] = Trial(d, root, &b);
        ratio[i] = ta[i] > 0 && tb[i] > 0 ? ta[i] / tb[i] : -1;
        printf("a %.1f\nb %.1f\n", ta[i], tb[i]);
        fflush(stdout);
    }
    printf("median a %.1f ms, b %.1f ms, median of the pairs' ratios a/b %.2f\n", Median(ta, trials),
           Median(tb, trials), Median(ratio, trials));
    return 0;
}
