// Watches one pixel of an X window and reports how the pictures of a frame-stepping ROM were
// shown: every change of the pixel is one picture. The ROM cycles through four shades in order,
// so a change that jumps more than one shade means pictures that never reached the screen, and a
// shade that stays up for more than one and a half frame periods is a picture shown twice. A
// change seen after the watcher itself was away for more than half a period (its poll came late
// on a busy machine) is judged neither way: it is counted as unjudged. A TV effect lifts and
// darkens the shades (a lifted light grey can pass for white), so the four are told apart by the
// levels seen in a quarter of a second before the count: the three widest gaps between them.
// Polls start POLL_MS apart (default 1 ms, 16 a picture): polled back to back, the X server and
// the watcher took most of a core of a two-core computer, which the program then lacked.
//   pixel_watch WINDOW X Y SECONDS [FRAME_HZ [POLL_MS]]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_s(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static int luminance(unsigned long p) {
  return (int)((p >> 16) & 255) * 3 + (int)((p >> 8) & 255) * 6 + (int)(p & 255);
}

// Luminance (0..2550) below which each shade but black lies: those of the plain picture until
// calibrate() has seen the effect's.
static int bounds[3] = {400, 1280, 2000};

// The shade's place in the cycle black, dark grey, light grey, white.
static int shade_of(unsigned long p) {
  const int l = luminance(p);
  return l < bounds[0] ? 0 : l < bounds[1] ? 1 : l < bounds[2] ? 2 : 3;
}

static int by_value(const void* a, const void* b) {
  return *(const int*)a - *(const int*)b;
}

// Reads the pixel for SECONDS and puts the bounds in the middle of the three widest gaps between
// the levels it took; keeps the plain ones unless it saw at least four.
static void calibrate(Display* d, Window window, int x, int y, double seconds) {
  int levels[64], n = 0;
  for (double end = now_s() + seconds; now_s() < end && n < 64;) {
    XImage* img = XGetImage(d, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) continue;
    const int l = luminance(XGetPixel(img, 0, 0));
    XDestroyImage(img);
    int seen = 0;
    for (int i = 0; i < n && !seen; ++i) seen = levels[i] == l;
    if (!seen) levels[n++] = l;
  }
  if (n < 4) {
    printf("calibration: %d levels seen, the plain picture's bounds kept\n", n);
    return;
  }
  qsort(levels, n, sizeof levels[0], by_value);
  int widest[3] = {-1, -1, -1};  // indices i of the gaps levels[i] .. levels[i + 1]
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i + 1 < n; ++i) {
      if (i == widest[0] || i == widest[1]) continue;
      if (widest[k] < 0 || levels[i + 1] - levels[i] > levels[widest[k] + 1] - levels[widest[k]])
        widest[k] = i;
    }
  qsort(widest, 3, sizeof widest[0], by_value);
  for (int k = 0; k < 3; ++k) bounds[k] = (levels[widest[k]] + levels[widest[k] + 1] + 1) / 2;
  printf("calibration: %d levels, bounds %d %d %d (of 2550)\n", n, bounds[0], bounds[1], bounds[2]);
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: pixel_watch WINDOW X Y SECONDS [FRAME_HZ [POLL_MS]]\n");
    return 2;
  }
  const Window window = (Window)strtoul(argv[1], NULL, 0);
  const int x = atoi(argv[2]), y = atoi(argv[3]);
  const double seconds = atof(argv[4]);
  const double hz = argc > 5 ? atof(argv[5]) : 60.0988;
  const double period = 1.0 / hz;
  const double interval = (argc > 6 ? atof(argv[6]) : 1.0) / 1000.0;
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "pixel_watch: no display\n");
    return 2;
  }
  calibrate(d, window, x, y, 0.25);
  long polls = 0, changes = 0, skipped = 0, held = 0, errors = 0, unjudged = 0;
  int last = -1;
  int blind = 0;  // the watcher was away for a while since the last change
  double since = 0, start = now_s(), end = start + seconds, polled = start;
  for (double t = start; t < end; t = now_s()) {
    const double wait = polled + interval - t;
    if (wait > 0 && polls > 0) {
      const struct timespec pause = {0, (long)(wait * 1e9)};
      nanosleep(&pause, NULL);
      t = now_s();
    }
    XImage* img = XGetImage(d, window, x, y, 1, 1, AllPlanes, ZPixmap);
    ++polls;
    const double answered = now_s();
    if (answered - polled > 0.5 * period) blind = 1;
    polled = answered;
    if (!img) {
      ++errors;
      continue;
    }
    const int shade = shade_of(XGetPixel(img, 0, 0));
    XDestroyImage(img);
    if (shade == last) continue;
    if (last >= 0) {
      ++changes;
      if (blind) {
        ++unjudged;
      } else {
        skipped += ((shade - last + 4) % 4) - 1;
        if (since > 0 && t - since > 1.5 * period) ++held;
      }
    }
    blind = 0;
    // The first change starts the clock: the shade up before it was not seen from its start.
    since = last >= 0 ? t : 0;
    last = shade;
  }
  const double took = now_s() - start;
  printf("polls %ld in %.1f s (%.3f ms apart), read errors %ld\n", polls, took,
         took * 1000 / (polls ? polls : 1), errors);
  printf("pictures shown %ld, expected %.0f at %.4f Hz\n", changes, took * hz, hz);
  printf("held %ld, skipped %ld, unjudged %ld (the watcher itself came late)\n", held, skipped,
         unjudged);
  XCloseDisplay(d);
  return 0;
}
