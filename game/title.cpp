// The title screen: the picture, the menu and the load stub.
#include <cstddef>
#include <iostream>
#include <string>

#include "console/conio.h"
#include "files/files.h"
#include "game/game.h"
#include "sound/nfmod.h"
#include "state/state.h"

namespace {

// The picture fills an 80 by 24 screen, so no more of its file is ever shown than such a screen
// can hold in any text: 24 lines of 80 characters of up to four bytes each (the longest UTF-8
// character), each line ending in CR LF. Whatever follows is no part of the picture, and a file
// of gigabytes would only flood the screen.
constexpr std::size_t picture_columns = 80, picture_rows = 24;
constexpr std::size_t largest_picture = picture_rows * (picture_columns * 4 + 2);

}  // namespace

void gtitle() {
  tsong.Play();
  int title = 0;
  while (title == 0) {
    // Read afresh on every pass and shown exactly as stored; a missing picture shows nothing,
    // and so does anything that is no regular file (a pipe, a device, a folder).
    std::string picture;
    files::read_regular(files::data_path("data/pictures/title.pic").c_str(), largest_picture,
                        picture);
    std::cout << picture << "\n\n" << std::flush;
    std::cout << "\t\t1: New Game\n\t\t2: Load Game\n\t\t3: Exit Game\n\n> ";
    int choice = 0;
    if (read_number(choice)) {
      if (choice == 1) {
        new_game();
        title = 1;
      } else if (choice == 2) {
        load_game();
        title = 1;
      } else if (choice == 3) {
        end_game(0);
      }
    }
  }
}

void load_game() {
  clrscr();
  std::cout << "Load not implemented\n" << "press enter.\n";
  getche();
  clrscr();
  new_game();
}
