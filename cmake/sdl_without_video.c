/* Do-nothing Windows video functions, for an SDL built without its video (third_party.cmake).
 *
 * SDL's table of all its functions (its dynamic API) names them, and a build without video leaves
 * them out; they are linked into exile.exe so that the table links. Nothing in the game calls
 * them. Each does what SDL's functions do when there is no video to act on: nothing, or a
 * failure. They are written with the C types beneath SDL's own (Uint32, SDL_bool, a hook
 * pointer), so that they need none of SDL's headers. */
#include <stdint.h>

int SDL_RegisterApp_REAL(const char *name, uint32_t style, void *instance) {
  (void)name, (void)style, (void)instance;
  return -1;
}

void SDL_UnregisterApp_REAL(void) {}

int SDL_Direct3D9GetAdapterIndex_REAL(int display) {
  (void)display;
  return -1;
}

int SDL_DXGIGetOutputInfo_REAL(int display, int *adapter, int *output) {
  (void)display, (void)adapter, (void)output;
  return 0; /* SDL_FALSE */
}

void SDL_SetWindowsMessageHook_REAL(void *callback, void *data) {
  (void)callback, (void)data;
}
