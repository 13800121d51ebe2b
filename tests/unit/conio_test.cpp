// The console operations against a recording screen device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/conio.h"
#include "console/screen.h"

namespace {

// Records every call and answers info() from a settable buffer state.
class recording_screen : public screen::device {
 public:
  screen::buffer_info state;
  bool console = true;  // false: standard output is no console at all
  // Set by a test and left alone by move_cursor, so a gotoxy or window call never changes what
  // wherex and wherey report here.
  screen::cell cursor_at;
  // One text entry per device call, arguments included, in the order made. Comparing the whole
  // list therefore fails on an extra, missing or reordered call as well as on a wrong value.
  std::vector<std::string> calls;

  // The question is logged before the console check, so a refused one still shows in the list; out
  // stays untouched when the answer is false.
  bool info(screen::buffer_info& out) override {
    calls.push_back("info");
    if (!console) return false;
    out = state;
    return true;
  }
  bool cursor(screen::cell& at) override {
    calls.push_back("cursor query");
    at = cursor_at;
    return true;
  }
  void fill_blank(std::uint32_t count, screen::cell first) override {
    calls.push_back("fill " + std::to_string(count) + " at " + at(first));
  }
  void move_cursor(screen::cell to) override { calls.push_back("cursor " + at(to)); }
  // The parameter holds sixteen bits, so a wider value reaches the log already cut: 0x1234E
  // arrives as 0x234E, which is 9038.
  void set_attribute(std::uint16_t a) override { calls.push_back("attribute " + std::to_string(a)); }
  void set_cursor(std::uint32_t height, bool visible) override {
    calls.push_back("cursor info " + std::to_string(height) + (visible ? " visible" : " hidden"));
  }
  void set_window(screen::rect r) override {
    calls.push_back("window " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                    std::to_string(r.right) + "," + std::to_string(r.bottom));
  }

 private:
  static std::string at(screen::cell c) { return std::to_string(c.x) + "," + std::to_string(c.y); }
};

class Conio : public ::testing::Test {
 protected:
  recording_screen fake;
  // The remembered colours are globals that outlive a test, so they are set afresh along with the
  // device; otherwise a result could depend on which test ran before.
  void SetUp() override {
    screen::replace(&fake);
    __FOREGROUND = LIGHTGRAY;
    __BACKGROUND = BLACK;
  }
  // The fake dies with the fixture, so the screen code must let go of its pointer first.
  void TearDown() override { screen::replace(nullptr); }
};

using call_list = std::vector<std::string>;

// Clearing never asks where the cursor is: a terminal answers that through the input.
TEST_F(Conio, ClrscrBlanksTheWholeBufferAndGoesHome) {
  fake.state.size = {80, 300};
  clrscr();
  EXPECT_EQ(fake.calls, (call_list{"info", "fill 24000 at 0,0", "cursor 0,0"}));
}

// Without a console nothing more can come of it than the question.
TEST_F(Conio, ClrscrOnNoConsoleOnlyAsks) {
  fake.console = false;
  clrscr();
  EXPECT_EQ(fake.calls, (call_list{"info"}));
}

// One is taken from each coordinate and the result goes to the device unclamped: column 10, row 5
// becomes cell 9,4, and 0,0 becomes -1,-1.
TEST_F(Conio, GotoxyCountsFromOneAndChecksNoRange) {
  gotoxy(10, 5);
  gotoxy(0, 0);
  EXPECT_EQ(fake.calls, (call_list{"cursor 9,4", "cursor -1,-1"}));
}

struct colour_case {
  const char* what;
  int foreground, background;  // the remembered colours before the call
  void (*call)();
  int want_foreground, want_background;
  // An empty list demands that the device is not touched at all.
  call_list want_calls;
};

// An expected attribute is background * 16 + foreground: RED (4) on BLUE (1) is 1 * 16 + 4 = 20.
// highvideo changes the foreground first and sends an attribute for each colour it changes, so 6
// on 0 gives 15 on 0 (15), then 15 on 9 (9 * 16 + 15 = 159). From 7 on 0 only the background
// moves, hence a single call.
const colour_case colour_cases[] = {
  {"textcolor(128) is white", 7, 0, [] { textcolor(128); }, 15, 0, {"attribute 15"}},
  {"textcolor(RED) on BLUE", 7, BLUE, [] { textcolor(RED); }, RED, BLUE, {"attribute 20"}},
  {"textbackground(BLUE) under 7", 7, 0, [] { textbackground(BLUE); }, 7, BLUE, {"attribute 23"}},
  {"textbackground(128) is white", 7, 0, [] { textbackground(128); }, 7, 15, {"attribute 247"}},
  {"highvideo from 7 on 0", 7, 0, [] { highvideo(); }, 7, 9, {"attribute 151"}},
  {"highvideo from 6 on 0", 6, 0, [] { highvideo(); }, 15, 9, {"attribute 15", "attribute 159"}},
  {"highvideo leaves 8 on 7", 8, 7, [] { highvideo(); }, 8, 7, {}},
  {"highvideo from 0 on 6", 0, 6, [] { highvideo(); }, 9, 15, {"attribute 105", "attribute 249"}},
  {"textattr keeps the remembered colours", 7, 0, [] { textattr(0x1234E); }, 7, 0, {"attribute 9038"}},
};

TEST_F(Conio, Colours) {
  for (const colour_case& c : colour_cases) {
    fake.calls.clear();
    // Assigned directly and not through textcolor or textbackground, which would add attribute
    // calls of their own to the list.
    __FOREGROUND = c.foreground;
    __BACKGROUND = c.background;
    c.call();
    EXPECT_EQ(__FOREGROUND, c.want_foreground) << c.what;
    EXPECT_EQ(__BACKGROUND, c.want_background) << c.what;
    EXPECT_EQ(fake.calls, c.want_calls) << c.what;
  }
}

// The range stops at 6 because the table above has foregrounds 7 and 8 left as they are. The
// background is not reset between rounds, so only the foreground is compared.
TEST_F(Conio, HighvideoStepsNineFromEachDarkColour) {
  for (int dark = 0; dark <= 6; ++dark) {
    __FOREGROUND = dark;
    highvideo();
    EXPECT_EQ(__FOREGROUND, dark + 9) << dark;
  }
}

TEST_F(Conio, CursorTypes) {
  _setcursortype(0);
  _setcursortype(1);
  _setcursortype(2);
  // 7 stands for a type outside 0 to 2: it gets the height of type 0, but visible.
  _setcursortype(7);
  EXPECT_EQ(fake.calls, (call_list{"cursor info 25 hidden", "cursor info 100 visible",
                                   "cursor info 1 visible", "cursor info 25 visible"}));
}

// The same pair 1,2 is used in two ways: unchanged as the rectangle's corner, and less one each as
// the cursor cell 0,1.
TEST_F(Conio, WindowTakesTheRectangleFromZeroAndTheCursorFromOne) {
  window(1, 2, 40, 20);
  EXPECT_EQ(fake.calls, (call_list{"window 1,2,40,20", "cursor 0,1"}));
}

// The column comes back as the device gives it and the row less two, so row 7 reads as 5 and row 0
// as -2. Callers cannot feed these straight back to gotoxy, which subtracts one from both.
TEST_F(Conio, WherexAndWherey) {
  fake.cursor_at = {0, 0};
  EXPECT_EQ(wherex(), 0);
  EXPECT_EQ(wherey(), -2);
  fake.cursor_at = {12, 7};
  EXPECT_EQ(wherex(), 12);
  EXPECT_EQ(wherey(), 5);
}

// Values above 255 are chosen to show the cut to eight bits: 276 becomes 20, 299 becomes 43, and
// 0x1F7 becomes 0xF7. cury is wherey's result, 10 - 2 = 8.
TEST_F(Conio, GettextinfoKeepsEightBitsAndLeavesCurrmode) {
  fake.state.size = {80, 300};
  fake.cursor_at = {3, 10};
  fake.state.attributes = 0x1F7;
  fake.state.window = {0, 276, 79, 299};
  text_info info{};
  // 42 is a marker that must survive the call, while normattr starts at 0 so that the 7 found
  // later must have been written by it.
  info.currmode = 42;
  info.normattr = 0;
  gettextinfo(&info);
  EXPECT_EQ(info.winleft, 0);
  EXPECT_EQ(info.wintop, 276 & 0xFF);
  EXPECT_EQ(info.winright, 79);
  EXPECT_EQ(info.winbottom, 299 & 0xFF);
  EXPECT_EQ(info.attribute, 0xF7);
  EXPECT_EQ(info.normattr, 7);
  EXPECT_EQ(info.currmode, 42);
  EXPECT_EQ(info.screenheight, 44);  // 300 rows in eight bits
  EXPECT_EQ(info.screenwidth, 80);
  EXPECT_EQ(info.curx, 3);
  EXPECT_EQ(info.cury, 8);
  EXPECT_EQ(fake.calls, (call_list{"info", "cursor query", "cursor query"}));  // then wherex, wherey
}

// The captured text is one line for each of the three writes, even for the empty string. insline,
// clreol and gppconio_init add nothing to it, and no operation here reaches the device.
TEST_F(Conio, CharacterOperationsWriteToStandardOutput) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(cputs(""), 0);
  EXPECT_EQ(cputs("ab"), 0);
  EXPECT_EQ(putch('x'), 'x');
  insline();
  clreol();
  gppconio_init();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nab\nx\n");
  EXPECT_TRUE(fake.calls.empty());
}

}  // namespace
