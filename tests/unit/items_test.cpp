// The catalogue rows that the game's behaviour depends on.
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
  EXPECT_EQ(armors[0].body_part, 100);
  EXPECT_EQ(armors[0].body_part, na);
}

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

TEST(Items, CatalogueRows) {
  EXPECT_EQ(std::string(weapons[11].name), "Blessed Dagger of The Guardian Gate");
  EXPECT_EQ(weapons[11].dam, 2);
  EXPECT_EQ(weapons[11].hp, 20);
  EXPECT_EQ(std::string(weapons[16].name), "Beloved Dagger of Green Dragon's Heart");
  EXPECT_EQ(weapons[16].value_new, 10000);
  for (const weap& w : weapons) EXPECT_EQ(w.type, weapon_kind) << w.name;
  for (const potion& p : potions) EXPECT_EQ(p.type, potion_kind) << p.name;
  EXPECT_EQ(std::string(potions[3].name), "Dragon Breath");
  EXPECT_EQ(potions[3].use, 1);
  EXPECT_EQ(potions[3].amount, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(potions[i].use, 0) << potions[i].name;
}

TEST(Items, ClothingRows) {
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

TEST(Items, NamesAreZeroFilled) {
  for (const weap& w : weapons) {
    const std::size_t length = std::string(w.name).size();
    for (std::size_t i = length; i < sizeof w.name; ++i) ASSERT_EQ(w.name[i], 0) << w.name;
  }
}

}  // namespace
