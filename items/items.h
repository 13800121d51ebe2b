// The game's fixed item data: the weapon, armour and potion catalogues and the start tables.
//
// Rows are told apart by index, never by name (two weapons share one).
#pragma once

// Item kinds.
enum { weapon_kind = 0, armor_kind = 1, potion_kind = 2 };

// Body-part numbers follow the order of the character's armour slots.
enum { head_part, neck_part, torso_part, arms_part, hands_part, ring_part, waist_part, legs_part, feet_part };

// The body part of an item that is worn nowhere.
extern const int na;

struct weap {
  char name[100];
  int type;
  int dam;
  int hp;
  int value_used;
  int value_new;
};

struct armor {
  char name[100];
  int type;
  int body_part;
  int def;
  int hp;
};

struct potion {
  char name[100];
  int type;
  int use;
  int amount;
};

// A race's start for one class: the kit refers to catalogue rows, it holds no copies.
struct start_stat {
  const weap* w;
  const armor* legs;
  const armor* torso;
  const armor* feet;
  int str;
  int def;
  int hp;
};

extern const weap weapons[17];
extern const armor armors[4];
extern const potion potions[4];

extern const start_stat humans[3];   // Warrior, Wizard, Scout
extern const start_stat elves[4];    // Warrior, Wizard, Cleric, Scout; Drow use it too
extern const start_stat gnomes[2];   // Warrior, Scout
extern const start_stat dwarves[2];  // Warrior, Scout
extern const start_stat trolls[2];   // Warrior, Scout
