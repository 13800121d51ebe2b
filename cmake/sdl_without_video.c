/* The Windows video functions that SDL's table of all its functions (its dynamic API) names,
 * for SDL built without its video (windows_sound_libraries.cmake), which leaves them out. Each
 * does what SDL's functions do when there is no video to act on: nothing, or an error. Nothing
 * in the game calls them; they are linked into exile.exe so that the table links. */
#include "SDL.h"

int SDL_RegisterApp_REAL(const char *name, Uint32 style, void *instance) {
  (void)name, (void)style, (void)instance;
  return SDL_SetError("SDL was built without video");
}

void SDL_UnregisterApp_REAL(void) {}

int SDL_Direct3D9GetAdapterIndex_REAL(int display) {
  (void)display;
  return SDL_SetError("SDL was built without video");
}

SDL_bool SDL_DXGIGetOutputInfo_REAL(int display, int *adapter, int *output) {
  (void)display, (void)adapter, (void)output;
  SDL_SetError("SDL was built without video");
  return SDL_FALSE;
}

void SDL_SetWindowsMessageHook_REAL(SDL_WindowsMessageHook callback, void *data) {
  (void)callback, (void)data;
}
