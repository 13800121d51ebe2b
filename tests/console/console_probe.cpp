// Drives the console operations that the game itself never calls, for the console checks.
//
// The checks are those of the Windows build under wine (tests/scenarios/windows.toml) and of
// the web page (tests/web/console.js). On the console behind standard output it writes text at
// places set with gotoxy, in colours, reads back the cursor and the buffer, hides the cursor,
// resizes the window and clears the screen. Each getche lets the check look at the screen;
// Enter goes on. Whatever it changed, the console must show as before once it has ended.
#include <cstdio>
#include <cstdlib>

#include "console/conio.h"

int main() {
  clrscr();
  std::printf("top left");
  gotoxy(10, 5);
  std::printf("X");
  const int x = wherex(), y = wherey();
  textcolor(RED);
  putch('r');
  textbackground(BLUE);
  putch('b');
  highvideo();
  putch('h');
  text_info info{};
  info.currmode = 99;
  gettextinfo(&info);
  textattr(LIGHTGRAY);
  gotoxy(1, 8);
  std::printf("wherex %d wherey %d\n", x, y);
  std::printf("attribute %d normattr %d currmode %d\n", info.attribute, info.normattr,
              info.currmode);
  std::printf("window %d %d %d %d buffer %d x %d\n", info.winleft, info.wintop, info.winright,
              info.winbottom, info.screenwidth, info.screenheight);
  gotoxy(0, 0);  // outside the screen: the cursor stays where it is
  textcolor(YELLOW);
  _setcursortype(0);
  cputs("yellow");
  getche();
  window(1, 1, 100, 30);
  gettextinfo(&info);
  std::printf("buffer %d x %d cursor %d %d\n", info.screenwidth, info.screenheight, info.curx,
              info.cury);
  getche();
  clrscr();
  std::printf("cleared");
  getche();
  // Through exit, as the game ends (on the page a main that returns after a wait never ends).
  std::exit(0);
}
