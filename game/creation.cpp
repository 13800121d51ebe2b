// Character creation: the race fixes the name, and race and class together the start row.
#include <cstring>
#include <iostream>

#include "console/conio.h"
#include "game/game.h"
#include "items/items.h"
#include "sound/nfmod.h"
#include "state/state.h"

namespace {

constexpr int no_row = -1;

struct race_choice {
  const char* menu_text;  // written after the race number
  const char* name;
  const start_stat* table;
  int row_of_class[4];  // the start row for each class, no_row where the race may not take it
};

const race_choice races[6] = {
  // menu text       name             table     Warrior Wizard Cleric  Scout
  {": Human\n",     "Kale",           humans,  {0,      1,      no_row, 2}},
  {": Elf\n",       "Mudok",          elves,   {0,      1,      2,      3}},
  {": Drow\n",      "Dumas",          elves,   {0,      1,      2,      3}},
  {": Gnome\n",     "Zen Mahn Kule",  gnomes,  {0,      no_row, no_row, 1}},
  {": Dwarf\n",     "Shimli",         dwarves, {0,      no_row, no_row, 1}},
  {": Troll\n>",    "Handsome",       trolls,  {0,      no_row, no_row, 1}},
};

const char* const class_texts[4] = {": Warrior\n", ": Wizard\n", ": Cleric\n", ": Scout\n"};

const race_choice* chosen_race() {
  const int r = character.race;
  return r >= 0 && r < 6 ? &races[r] : nullptr;
}

const start_stat* start_row() {
  const race_choice* race = chosen_race();
  const int c = character.sclass;
  if (!race || c < 0 || c >= 4 || race->row_of_class[c] == no_row) return nullptr;
  return &race->table[race->row_of_class[c]];
}

void ask_race() {
  do {
    clrscr();
    std::cout << "What are you?\n";
    for (int n = 0; n < 6; ++n) std::cout << n << races[n].menu_text;
  } while (!read_number(character.race));
}

void ask_class() {
  const race_choice* race = chosen_race();
  // A race out of range leaves the name as it was: empty in a new game.
  if (race) std::strcpy(character.name, race->name);
  do {
    clrscr();
    std::cout << "You're name is: " << character.name
              << "\nWhat path do you choose, almighty young'n?\n";
    for (int c = 0; race && c < 4; ++c)
      if (race->row_of_class[c] != no_row) std::cout << c << class_texts[c];
  } while (!read_number(character.sclass));
}

// The slots are pointed at catalogue rows; no row is ever written.
void apply(const start_stat& row) {
  character.str = row.str;
  character.def = row.def;
  character.hpmax = row.hp;
  character.hp = row.hp;
  character.lvl = 1;
  character.xp = 0;
  character.nxp = 14;
  character.x = 0;
  character.y = 0;
  character.w = row.w;
  character.torso = row.torso;
  character.legs = row.legs;
  character.feet = row.feet;
  character.head = character.neck = character.arms = &armors[0];
  character.hands = character.ring = character.waist = &armors[0];
}

}  // namespace

void new_game() {
  ask_race();
  ask_class();
  if (const start_stat* row = start_row()) apply(*row);
  std::cout << "Thank you, " << character.name << std::endl;
  std::cout << "Press enter to start playing..\n";
  getche();
  tsong.Stop();
  ingame.Play();
}
