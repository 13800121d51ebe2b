// The catalogue rows that the game reads: the "None" rows and those a new character wears.
#include <gtest/gtest.h>

#include <string>

#include "items/items.h"

namespace {

TEST(Items, TheNoneRows) {
  EXPECT_EQ(std::string(weapons[0].name), "None");
  EXPECT_EQ(weapons[0].dam, 2);  // bare hands still hurt
  EXPECT_EQ(weapons[0].hp + weapons[0].value_used + weapons[0].value_new, 0);
  EXPECT_EQ(std::string(armors[0].name), "None");
  EXPECT_EQ(armors[0].type, armor_kind);
  EXPECT_EQ(armors[0].body_part, 100);  // worn nowhere, outside the slots 0 to 8
  EXPECT_EQ(armors[0].body_part, na);
  EXPECT_EQ(armors[0].def + armors[0].hp, 0);
}

// Rows are told apart by index: two weapons share a name, and Warriors get the harder one.
TEST(Items, TwoRustyDaggersDifferOnlyInDamage) {
  const weap& plain = weapons[1];
  const weap& fighter = weapons[2];
  EXPECT_EQ(std::string(plain.name), "Rusty Dagger");
  EXPECT_EQ(std::string(fighter.name), "Rusty Dagger");
  EXPECT_EQ(plain.dam, 3);
  EXPECT_EQ(fighter.dam, 4);
  EXPECT_EQ(plain.hp, fighter.hp);
  EXPECT_EQ(plain.value_used, fighter.value_used);
  EXPECT_EQ(plain.value_new, fighter.value_new);
}

// The armour rows beyond "None" are the clothes every start row dresses in.
TEST(Items, TheClothes) {
  struct row { const char* name; int body_part; };
  const row want[] = {{"Cloth Shirt", torso_part}, {"Cloth Pants", legs_part}, {"Cloth Shoes", feet_part}};
  for (int i = 0; i < 3; ++i) {
    const armor& a = armors[i + 1];
    EXPECT_EQ(std::string(a.name), want[i].name);
    EXPECT_EQ(a.type, armor_kind) << a.name;
    EXPECT_EQ(a.body_part, want[i].body_part) << a.name;
    EXPECT_EQ(a.def, 2) << a.name;
    EXPECT_EQ(a.hp, 5) << a.name;
  }
}

// Every start row puts each piece of clothing on the slot it is worn on, and its weapon is the
// Warrior's dagger in the first row of each race and the plain one in every other.
TEST(Items, EachStartRowDressesItsSlots) {
  struct table { const char* race; const start_stat* rows; int count; };
  const table tables[] = {
    {"humans", humans, 3}, {"elves", elves, 4}, {"gnomes", gnomes, 2},
    {"dwarves", dwarves, 2}, {"trolls", trolls, 2},
  };
  for (const table& t : tables) {
    for (int i = 0; i < t.count; ++i) {
      const start_stat& row = t.rows[i];
      const std::string what = std::string(t.race) + " row " + std::to_string(i);
      EXPECT_EQ(row.w, &weapons[i == 0 ? 2 : 1]) << what;
      EXPECT_EQ(row.torso, &armors[1]) << what;
      EXPECT_EQ(row.legs, &armors[2]) << what;
      EXPECT_EQ(row.feet, &armors[3]) << what;
    }
  }
}

}  // namespace
