// Counts what is drawn onto an X window (the root by default) over some seconds, through the
// DAMAGE extension: the number of damaged rectangles and their total area. Side by side with
// CPU figures it tells how many pixels a board change moves to the X server.
//   cc -O2 -o damage-meter damage-meter.c -lX11 -lXdamage
//   DISPLAY=:N ./damage-meter SECONDS [WINDOW]
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <time.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: damage-meter SECONDS [WINDOW]\n");
    return 2;
  }
  const double seconds = atof(argv[1]);
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "damage-meter: cannot open the display\n");
    return 1;
  }
  int eventBase = 0, errorBase = 0;
  if (!XDamageQueryExtension(display, &eventBase, &errorBase)) {
    fprintf(stderr, "damage-meter: no DAMAGE extension\n");
    return 1;
  }
  Window window = argc > 2 ? (Window)strtoul(argv[2], NULL, 0) : DefaultRootWindow(display);
  XDamageCreate(display, window, XDamageReportRawRectangles);
  XSync(display, False);

  struct timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  unsigned long long rects = 0, area = 0;
  int first = 1;
  const int fd = ConnectionNumber(display);
  for (;;) {
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double left = seconds - ((now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9);
    if (left <= 0) break;
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == eventBase + XDamageNotify) {
        const XDamageNotifyEvent* damage = (const XDamageNotifyEvent*)&event;
        // Creating the damage object reports the whole drawable once: not a drawing.
        if (first) {
          first = 0;
          if (damage->area.x == 0 && damage->area.y == 0 && damage->area.width == damage->geometry.width &&
              damage->area.height == damage->geometry.height) {
            continue;
          }
        }
        rects += 1;
        area += (unsigned long long)damage->area.width * damage->area.height;
        if (getenv("DAMAGE_METER_LIST")) {
          fprintf(stderr, "%dx%d+%d+%d\n", damage->area.width, damage->area.height, damage->area.x, damage->area.y);
        }
      }
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    struct timeval wait = {(time_t)left, (suseconds_t)((left - (time_t)left) * 1e6)};
    select(fd + 1, &readable, NULL, NULL, &wait);
  }
  printf("%llu %llu\n", rects, area);
  return 0;
}
