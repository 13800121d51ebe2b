// The weapon, armour and potion catalogues.
//
// Row 0 of weapons and of armours is "None": an equipment slot that holds nothing refers to it.
// All three are constant tables, in place before any code of the game runs.
#include "items/items.h"

const int na = 100;

// The start tables point at rows 1 and 2 by index, and those two share a name but differ in damage
// (3 and 4), so moving rows changes what new characters carry.
const weap weapons[17] = {
  // name                                     type dam   hp  value_used value_new
  {"None",                                      0,   2,   0,       0,       0},
  {"Rusty Dagger",                              0,   3,   4,       3,       5},
  {"Rusty Dagger",                              0,   4,   4,       3,       5},
  {"Bent Dagger",                               0,   5,   6,       5,       6},
  {"Broken Dagger",                             0,   3,   3,       2,       4},
  {"Dull Dagger",                               0,   2,   4,       2,       3},
  {"Dagger",                                    0,   5,   7,      10,      15},
  {"Enchanted Dagger of Jule",                  0,   7,  12,      15,      20},
  {"Enchanted Dagger of Gilli",                 0,  10,  12,      20,      26},
  {"Enchanted Dagger of Rejard",                0,  14,  12,      40,      50},
  {"Enchanted Dagger of The Abyss",             0,  16,  16,     100,     300},
  {"Blessed Dagger of The Guardian Gate",       0,   2,  20,     300,     500},
  {"Blessed Dagger of The Angels Wings",        0,  30,  40,    1900,    2400},
  {"Cursed Dagger of The Unknown",              0,  30,  20,    1500,    1900},
  {"Cursed Dagger of The Lands of Flame",       0,  50,  70,    3000,    5000},
  {"Hated Dagger of Blue Dragon's Eye",         0,  50, 100,    5000,    7000},
  {"Beloved Dagger of Green Dragon's Heart",    0,  70, 140,    7000,   10000},
};

// Constant-initialised (constinit), as the three songs are (sound/nfmod.cpp): before any code of
// the game runs, the songs exist and these rows are filled, whatever order the files'
// initialisations come in. Row 0 takes its body part from na.
constinit const armor armors[4] = {
  // name            type body_part   def hp
  {"None",             1, na,           0, 0},
  {"Cloth Shirt",      1, torso_part,   2, 5},
  {"Cloth Pants",      1, legs_part,    2, 5},
  {"Cloth Shoes",      1, feet_part,    2, 5},
};

const potion potions[4] = {
  // name             type use amount
  {"Heal",              2,  0,     5},
  {"XHeal",             2,  0,    50},
  {"Dragon Tear",       2,  0,   500},
  {"Dragon Breath",     2,  1,     0},
};
