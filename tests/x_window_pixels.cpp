/*
 * Reads back the pixels an X11 window shows and sends it made-up W key events. Both functions
 * first ask SDL for the X11 handles, and give an empty result or false for a null window or
 * another video system. Reading goes through SDL's own display connection, sending through a
 * second one opened for each call.
 */
#include "x_window_pixels.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

std::vector<std::uint32_t> ShownPixels(SDL_Window* window, int width, int height) {
  std::vector<std::uint32_t> shown;
  SDL_SysWMinfo info;
  // SDL checks this version before filling in the struct, so it has to be set first.
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return shown;
  // The rectangle must lie inside the window, or the X server answers with an error.
  XImage* image =
      XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, static_cast<unsigned>(width),
                static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return shown;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      shown.push_back(0xFF000000u |
                      (static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu));
  XDestroyImage(image);
  return shown;
}

bool SendKeyW(SDL_Window* window, bool press) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return false;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XEvent e{};
  e.xkey.type = press ? KeyPress : KeyRelease;
  e.xkey.display = display;
  e.xkey.window = info.info.x11.window;
  e.xkey.root = DefaultRootWindow(display);
  e.xkey.same_screen = True;
  e.xkey.keycode = XKeysymToKeycode(display, XK_w);
  // Success means the event went out, not that the window has handled it.
  const bool sent = XSendEvent(display, info.info.x11.window, True,
                               press ? KeyPressMask : KeyReleaseMask, &e) != 0;
  XSync(display, False);
  XCloseDisplay(display);
  return sent;
}
