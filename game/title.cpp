// The title screen: the picture, the menu and the load stub.
#include <fstream>
#include <iostream>

#include "console/conio.h"
#include "game/game.h"
#include "sound/nfmod.h"

void gtitle() {
  tsong.Play();
  int title = 0;
  while (title == 0) {
    // Read afresh on every pass and shown exactly as stored; a missing picture shows nothing.
    std::ifstream fin("data/pictures/title.pic");
    char ch;
    while (fin.get(ch)) std::cout.put(ch);
    std::cout << "\n\n" << std::flush;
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
    fin.close();
  }
}

void load_game() {
  clrscr();
  std::cout << "Load not implemented\n" << "press enter.\n";
  getche();
  clrscr();
  new_game();
}
