// What character creation leaves in the character record for each race and class typed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "console/input_source.h"
#include "game/game.h"
#include "items/items.h"
#include "state/state.h"

namespace {

// One row of the table: the input for one run of new_game and the record it must leave. The name
// follows the race alone, while the numbers and gear need a start row for the pair, so "0\n2\n\n"
// still gives "Kale" but all zeros.
struct creation_case {
  // In "0\n1\n\n" the first two line ends close the numbers and the third feeds the wait, which
  // would otherwise meet the end of input.
  const char* typed;  // race and class, then the line for the wait
  const char* name;
  bool applied;       // whether a start row applied
  int str, def, hp;
  // Index into weapons; 0 is the "None" row, expected where no start row applied.
  int weapon_row;
};

const creation_case cases[] = {
  // typed           name             applied str def  hp weapon
  {"0\n0\n\n",     "Kale",            true,   5,  3, 15, 2},
  {"0\n1\n\n",     "Kale",            true,   3,  2,  9, 1},
  {"0\n2\n\n",     "Kale",            false,  0,  0,  0, 0},  // no Human Cleric
  {"0\n3\n\n",     "Kale",            true,   4,  3, 12, 1},
  {"1\n0\n\n",     "Mudok",           true,   5,  3, 15, 2},
  {"1\n1\n\n",     "Mudok",           true,   3,  2,  9, 1},
  {"1\n2\n\n",     "Mudok",           true,   3,  2,  6, 1},
  {"1 3\n\n",      "Mudok",           true,   4,  3, 12, 1},
  {"2\n2\n\n",     "Dumas",           true,   3,  2,  6, 1},  // Drow share the Elf table
  {"2\n0\n\n",     "Dumas",           true,   5,  3, 15, 2},
  {"3\n0\n\n",     "Zen Mahn Kule",   true,   5,  3, 15, 2},
  {"3\n1\n\n",     "Zen Mahn Kule",   false,  0,  0,  0, 0},
  {"3\n3\n\n",     "Zen Mahn Kule",   true,   4,  3, 12, 1},
  {"4\n0\n\n",     "Shimli",          true,  10,  4, 18, 2},
  {"4\n3\n\n",     "Shimli",          true,   6,  4, 12, 1},
  {"5\n0\n\n",     "Handsome",        true,   9,  6, 23, 2},
  {"5\n3\n\n",     "Handsome",        true,   7,  6, 16, 1},
  {"5\n4\n\n",     "Handsome",        false,  0,  0,  0, 0},
  {"6\n0\n\n",     "",                false,  0,  0,  0, 0},
  {"-1\n0\n\n",    "",                false,  0,  0,  0, 0},
  {"x\n1\n-\n2\n\n", "Mudok",         true,   3,  2,  6, 1},  // lines without a number ask again
};

// new_game works on the global character and reads the replaceable input source, so both must be
// put back after each test.
class Creation : public ::testing::Test {
 protected:
  player fresh;
  void SetUp() override { fresh = character; }
  void TearDown() override {
    character = fresh;
    // Must happen here, while typed still exists: the fixture's members are destroyed after
    // TearDown, and the input source would be left with a dangling pointer.
    input_source::replace(nullptr);
  }

  // Owns the text being read; replace gets only a raw pointer, so this has to outlive new_game.
  std::unique_ptr<input_source::memory> typed;

  void type(const std::string& text) {
    typed = std::make_unique<input_source::memory>(text);
    input_source::replace(typed.get());
  }
};

TEST_F(Creation, EachRaceAndClass) {
  for (const creation_case& c : cases) {
    // All rows run inside one test, so SetUp and TearDown don't separate them; without this reset,
    // a row with no start row would show the previous row's stats.
    character = fresh;
    type(c.typed);
    testing::internal::CaptureStdout();
    new_game();
    testing::internal::GetCapturedStdout();
    const player& p = character;
    const std::string what = std::string("typed ") + c.typed;
    EXPECT_EQ(std::string(p.name), c.name) << what;
    EXPECT_EQ(p.str, c.str) << what;
    EXPECT_EQ(p.def, c.def) << what;
    EXPECT_EQ(p.hp, c.hp) << what;
    // The hp column serves twice, since a new character starts at full health.
    EXPECT_EQ(p.hpmax, c.hp) << what;
    EXPECT_EQ(p.lvl, c.applied ? 1 : 0) << what;
    EXPECT_EQ(p.nxp, c.applied ? 14 : 0) << what;
    EXPECT_EQ(p.xp, 0) << what;
    EXPECT_EQ(p.x, 0) << what;
    EXPECT_EQ(p.y, 0) << what;
    // Compares addresses, so a copy of the row with equal contents would fail.
    EXPECT_EQ(p.w, &weapons[c.weapon_row]) << what;
    // Without a start row the slots point at row 0, not null.
    EXPECT_EQ(p.torso, &armors[c.applied ? 1 : 0]) << what;
    EXPECT_EQ(p.legs, &armors[c.applied ? 2 : 0]) << what;
    EXPECT_EQ(p.feet, &armors[c.applied ? 3 : 0]) << what;
    for (const armor* slot : {p.head, p.neck, p.arms, p.hands, p.ring, p.waist})
      EXPECT_EQ(slot, &armors[0]) << what;
  }
  // Creation points slots at rows; it never writes a row.
  EXPECT_EQ(std::string(weapons[0].name), "None");
  EXPECT_EQ(weapons[0].dam, 2);
  EXPECT_EQ(std::string(armors[0].name), "None");
  EXPECT_EQ(armors[0].body_part, 100);
  EXPECT_EQ(std::string(armors[1].name), "Cloth Shirt");
  EXPECT_EQ(armors[3].def, 2);
}

TEST_F(Creation, TheRaceAndClassAreStoredAsTyped) {
  type("7\n-3\n\n");
  testing::internal::CaptureStdout();
  new_game();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(character.race, 7);
  EXPECT_EQ(character.sclass, -3);
}

// The seeds differ from the fresh zeros, so a reset would show up as well as an applied row. The
// name is still replaced.
TEST_F(Creation, AClassNotOfferedKeepsTheEarlierStats) {
  character.str = 99;
  character.x = 4;
  type("0\n2\n\n");
  testing::internal::CaptureStdout();
  new_game();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(character.str, 99);
  EXPECT_EQ(character.x, 4);
  EXPECT_EQ(std::string(character.name), "Kale");
}

}  // namespace
