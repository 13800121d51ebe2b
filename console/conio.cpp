// The screen operations of the console services, built on the screen device of this platform.
#include "console/conio.h"

#include <cstdint>
#include <cstdio>

#include "console/screen.h"

int __FOREGROUND = LIGHTGRAY;
int __BACKGROUND = BLACK;

namespace {

// Cursor height when the type names none; the usual console default.
constexpr std::uint32_t default_cursor_height = 25;

// 128 stands for white in the old console libraries' colour calls.
int plain_color(int c) { return c == 128 ? WHITE : c; }

screen::buffer_info read_info() {
  screen::buffer_info info;
  screen::current().info(info);
  return info;
}

}  // namespace

void clrscr() {
  screen::device& console = screen::current();
  if (console.clear()) return;
  // Without a console (output to a pipe or a file) the fill and the cursor move would fail too:
  // the game clears the screen twice a turn, so that case ends here.
  screen::buffer_info info;
  if (!console.info(info)) return;
  const auto cells = std::uint32_t(std::uint16_t(info.size.x)) * std::uint16_t(info.size.y);
  console.fill_blank(cells, {0, 0});
  gotoxy(1, 1);
}

void gotoxy(int x, int y) {
  screen::current().move_cursor({std::int16_t(x - 1), std::int16_t(y - 1)});
}

void textattr(int attribute) { screen::current().set_attribute(std::uint16_t(attribute)); }

void textcolor(int color) {
  color = plain_color(color);
  __FOREGROUND = color;
  textattr(color | (__BACKGROUND << 4));
}

void textbackground(int color) {
  color = plain_color(color);
  __BACKGROUND = color;
  textattr(__FOREGROUND | (color << 4));
}

// Raises the dark colours to bright ones; the step of 9 lands one above the bright twin.
void highvideo() {
  if (__FOREGROUND <= BROWN) textcolor(__FOREGROUND + 9);
  if (__BACKGROUND <= BROWN) textbackground(__BACKGROUND + 9);
}

void _setcursortype(int type) {
  std::uint32_t height = default_cursor_height;
  bool visible = true;
  if (type == 0) visible = false;
  if (type == 1) height = 100;
  if (type == 2) height = 1;
  screen::current().set_cursor(height, visible);
}

void window(int left, int top, int right, int bottom) {
  screen::current().set_window(
      {std::int16_t(left), std::int16_t(top), std::int16_t(right), std::int16_t(bottom)});
  gotoxy(left, top);
}

static screen::cell read_cursor() {
  screen::cell at;
  screen::current().cursor(at);
  return at;
}

int wherex() { return read_cursor().x; }

// The row is reported two lower than counted from 0; callers of the old library expect that.
int wherey() { return read_cursor().y - 2; }

void gettextinfo(text_info* r) {
  const screen::buffer_info info = read_info();
  r->winleft = std::uint8_t(info.window.left);
  r->wintop = std::uint8_t(info.window.top);
  r->winright = std::uint8_t(info.window.right);
  r->winbottom = std::uint8_t(info.window.bottom);
  r->attribute = std::uint8_t(info.attributes);
  r->normattr = 7;
  r->screenheight = std::uint8_t(info.size.y);
  r->screenwidth = std::uint8_t(info.size.x);
  r->curx = std::uint8_t(wherex());
  r->cury = std::uint8_t(wherey());
}

int cputs(const char* text) {
  std::printf("%s\n", text);
  return 0;
}

int putch(int c) {
  std::printf("%c", c);
  return c;
}

void insline() { std::printf("\n"); }

void clreol() {}

void gppconio_init() {}
