// The order of start-up: before any code of the game runs, the three songs exist, empty and of
// the song kind, and the armour catalogue holds its four rows.
#include <gtest/gtest.h>

#include <string>

#include "items/items.h"
#include "sound/nfmod.h"

namespace {

// Copied by the first initialisation that runs code, before that of any file of the game (the
// highest priority that a program's own may take): what code that ran before main would find,
// whatever order the files come in.
struct at_start {
  armor rows[4];
  NFMOD songs[3];
};
const at_start seen __attribute__((init_priority(101))) = {
    {armors[0], armors[1], armors[2], armors[3]}, {tsong, ingame, endgame}};

TEST(StartUp, TheSongsExistEmptyBeforeAnyCodeRuns) {
  for (const NFMOD& song : seen.songs) {
    EXPECT_EQ(song.type, 0);
    EXPECT_EQ(song.mod, nullptr);
    EXPECT_EQ(song.samp, nullptr);
    EXPECT_EQ(song.Volume, 0);
    EXPECT_EQ(song.PanSep, 0);
  }
}

TEST(StartUp, TheArmourRowsAreFilledBeforeAnyCodeRuns) {
  struct row { const char* name; int body_part; int def; int hp; };
  const row want[] = {{"None", 100, 0, 0}, {"Cloth Shirt", torso_part, 2, 5},
                      {"Cloth Pants", legs_part, 2, 5}, {"Cloth Shoes", feet_part, 2, 5}};
  for (int i = 0; i < 4; ++i) {
    const armor& a = seen.rows[i];
    EXPECT_EQ(std::string(a.name), want[i].name) << "row " << i;
    EXPECT_EQ(a.type, armor_kind) << want[i].name;
    EXPECT_EQ(a.body_part, want[i].body_part) << want[i].name;
    EXPECT_EQ(a.def, want[i].def) << want[i].name;
    EXPECT_EQ(a.hp, want[i].hp) << want[i].name;
  }
}

}  // namespace
