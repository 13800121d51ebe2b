// The two readers of standard input: numbers and lines through std::cin, which keeps the one
// character that ended a number, and getche beneath it, which does not see that character.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "console/conio.h"
#include "console/input.h"

namespace {

class Input : public ::testing::Test {
 protected:
  // Standard input becomes a file holding exactly `text`.
  void type(const std::string& text) {
    // Each test runs in a process of its own, several at once: a file of its own each.
    const std::string path = ::testing::TempDir() + "exile_input_" + std::to_string(getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    ASSERT_NE(std::freopen(path.c_str(), "rb", stdin), nullptr);
    forget_held_input();
  }
  static int number() {
    int n = -12345;
    std::cin >> n;
    return n;
  }
  static std::string line() {
    std::string l;
    std::getline(std::cin, l);
    return l;
  }
};

TEST_F(Input, AWaitRightAfterANumberWaitsForTheNextLine) {
  type("2\nx\n");
  EXPECT_EQ(number(), 2);
  EXPECT_EQ(getche(), 'x');  // not the line end after the 2
  EXPECT_EQ(line(), "");     // that line end is still held for the stream
  EXPECT_EQ(getche(), '\n'); // the end of the x line
}

TEST_F(Input, TwoNumbersOnOneLine) {
  type("1 3\n");
  EXPECT_EQ(number(), 1);
  EXPECT_EQ(number(), 3);
  EXPECT_EQ(line(), "");
}

TEST_F(Input, AWaitTakesOneCharacterAndLeavesTheRestOfItsLine) {
  type("abNorth\nSouth\n");
  EXPECT_EQ(getche(), 'a');
  EXPECT_EQ(getche(), 'b');
  EXPECT_EQ(line(), "North");
  EXPECT_EQ(line(), "South");
}

TEST_F(Input, TheEchoOfAWait) {
  type("\nab");
  testing::internal::CaptureStdout();
  EXPECT_EQ(getche(), '\n');
  EXPECT_EQ(getche(), 'a');
  EXPECT_EQ(getche(), 'b');
  EXPECT_EQ(getche(), EOF);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\na\nb\n\n");
}

TEST_F(Input, EndOfInputForEachReader) {
  type("");
  EXPECT_EQ(getche(), -1);
  EXPECT_EQ(getche(), -1);  // at once, again
  int n = 0;
  EXPECT_FALSE(std::cin >> n);
  EXPECT_TRUE(std::cin.eof());
  forget_held_input();
  std::string l;
  EXPECT_FALSE(std::getline(std::cin, l));
}

TEST_F(Input, ALastLineWithoutLineEndIsStillALine) {
  type("Quit");
  std::string l;
  EXPECT_TRUE(std::getline(std::cin, l));
  EXPECT_EQ(l, "Quit");
  EXPECT_FALSE(std::getline(std::cin, l));
}

}  // namespace
