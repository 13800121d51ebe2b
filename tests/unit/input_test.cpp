// The two readers of standard input: numbers and lines through std::cin, which keeps the one
// character that ended a number, and getche beneath it, which does not see that character.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// Output that can no longer be written, each case in a process of its own (a death test), since
// it changes the process's standard streams for good.
// As the game's way out does, it asks whether the output was written (twice here: the reason
// must still be said once).
void end_with(int status) {
  output_written();
  output_written();
  std::_Exit(10 + status);
}

TEST(LostOutput, TheReadAfterAFailedWriteEndsWithStatusOneAndTheWayOutSaysWhyOnce) {
  EXPECT_EXIT(
      {
        catch_lost_output(end_with);
        if (std::freopen("/dev/full", "w", stdout) == nullptr) std::_Exit(2);
        std::printf("a screen nobody sees\n");
        getche();
        std::_Exit(3);  // the read must not come back
      },
      ::testing::ExitedWithCode(11),
      "^exile: cannot write to standard output: No space left on device\n$");
}

TEST(LostOutput, WithoutAWayOutTheReadFindsTheEndOfInput) {
  EXPECT_EXIT(
      {
        if (std::freopen("/dev/full", "w", stdout) == nullptr) std::_Exit(2);
        std::printf("a screen nobody sees\n");
        const bool ended = getche() == EOF && getche() == EOF && !output_written();
        std::_Exit(ended ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "^exile: cannot write to standard output: [^\n]*\n$");
}

// A closed standard output keeps its place: the next file opened must not become the game's
// screen, and writing there fails as it would to the closed one.
TEST(LostOutput, AClosedStandardStreamIsNotTakenByTheNextFileOpened) {
  EXPECT_EXIT(
      {
        close(STDOUT_FILENO);
        catch_lost_output(end_with);
        const int next = open("/dev/null", O_RDWR);
        const bool kept = next > STDERR_FILENO && write(STDOUT_FILENO, "x", 1) == -1 &&
                          errno == EBADF;
        std::_Exit(kept ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
