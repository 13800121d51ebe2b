// The start tables: one per race, with a row for each class the race may take.
#include "items/items.h"

namespace {
constexpr const weap* fighter_dagger = &weapons[2];
constexpr const weap* plain_dagger = &weapons[1];
constexpr const armor* shirt = &armors[1];
constexpr const armor* pants = &armors[2];
constexpr const armor* shoes = &armors[3];
}  // namespace

const start_stat humans[3] = {
  // w               legs   torso  feet   str def  hp
  {fighter_dagger,   pants, shirt, shoes,   5,  3, 15},  // Warrior
  {plain_dagger,     pants, shirt, shoes,   3,  2,  9},  // Wizard
  {plain_dagger,     pants, shirt, shoes,   4,  3, 12},  // Scout
};

const start_stat elves[4] = {
  {fighter_dagger,   pants, shirt, shoes,   5,  3, 15},  // Warrior
  {plain_dagger,     pants, shirt, shoes,   3,  2,  9},  // Wizard
  {plain_dagger,     pants, shirt, shoes,   3,  2,  6},  // Cleric
  {plain_dagger,     pants, shirt, shoes,   4,  3, 12},  // Scout
};

const start_stat gnomes[2] = {
  {fighter_dagger,   pants, shirt, shoes,   5,  3, 15},  // Warrior
  {plain_dagger,     pants, shirt, shoes,   4,  3, 12},  // Scout
};

const start_stat dwarves[2] = {
  {fighter_dagger,   pants, shirt, shoes,  10,  4, 18},  // Warrior
  {plain_dagger,     pants, shirt, shoes,   6,  4, 12},  // Scout
};

const start_stat trolls[2] = {
  {fighter_dagger,   pants, shirt, shoes,   9,  6, 23},  // Warrior
  {plain_dagger,     pants, shirt, shoes,   7,  6, 16},  // Scout
};
