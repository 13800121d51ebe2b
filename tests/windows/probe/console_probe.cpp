// Drives the console operations on the console behind standard output, for the console check
// of tests/windows/check: text at places set with gotoxy, colours, a read-back of the cursor and
// the buffer, the cursor hidden. Whatever it changed the console must show as before once it ends.
#include <cstdio>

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
  text_info info{};
  info.currmode = 99;
  gettextinfo(&info);
  textattr(LIGHTGRAY);
  gotoxy(1, 8);
  std::printf("wherex %d wherey %d\n", x, y);
  std::printf("attribute %d normattr %d currmode %d\n", info.attribute, info.normattr, info.currmode);
  std::printf("window %d %d %d %d buffer %d x %d\n", info.winleft, info.wintop, info.winright,
              info.winbottom, info.screenwidth, info.screenheight);
  textcolor(YELLOW);
  _setcursortype(0);
  cputs("yellow");
  getche();  // the check looks at the hidden cursor meanwhile
  return 0;
}
