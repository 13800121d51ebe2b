// The readers of standard input that the game uses: read_number, read_line and getche.
//
// read_number serves the menus, read_line the commands and getche the waits; getche takes
// single characters beneath the other two and so never sees the character that ended a number.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "city/city.h"
#include "console/conio.h"
#include "console/input.h"
#include "console/input_source.h"
#include "game/game.h"

namespace {

// Standard input becomes exactly `text`, held in memory and read from its start by fresh
// readers; when `failure` is not 0, the read after the text fails with that error.
std::unique_ptr<input_source::memory> typed_input;

void type(const std::string& text, int failure = 0) {
  typed_input = std::make_unique<input_source::memory>(text, failure);
  input_source::replace(typed_input.get());
}

// What one read gives, written so that a table can say it: a number, "no number", a line in
// quotes, "end" where the line reader finds the end of input, and for a wait the character in
// single quotes ('\n' for a line end) or "end".
enum reader { number, line, wait };

std::string marked(const std::string& text, char mark) {
  std::string out(1, mark);
  for (char c : text) out += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
  return out + mark;
}

std::string read_with(reader r) {
  if (r == number) {
    int value = -12345;
    return read_number(value) ? std::to_string(value) : "no number";
  }
  if (r == line) {
    std::string typed = "(left as it was)";
    return read_line(typed) ? marked(typed, '"') : "end";
  }
  const int c = getche();
  return c == EOF ? "end" : marked(std::string(1, char(c)), '\'');
}

struct read_case {
  const char* what;
  std::string typed;
  std::vector<reader> reads;
  std::vector<std::string> want;
};

const std::string long_line(1 << 20, 'x');

const read_case cases[] = {
  // The menus' numbers.
  {"a number and its line end", "2\n", {number, line}, {"2", "\"\""}},
  {"a sign", "+1\n-3\n", {number, number}, {"1", "-3"}},
  {"blanks and empty lines before a number", "\n\n \t \n   1\n", {number}, {"1"}},
  {"two numbers on one line", "1 3\n", {number, number, line}, {"1", "3", "\"\""}},
  {"the largest and the smallest 32-bit numbers", "2147483647\n-2147483648\n",
   {number, number}, {"2147483647", "-2147483648"}},
  {"letters after a number stay for the next read", "1x\nNorth\n",
   {number, line, line}, {"1", "\"x\"", "\"North\""}},
  // Lines without a number are thrown away whole, so the next question reads a fresh line.
  {"letters", "abc 1\n2\n", {number, number}, {"no number", "2"}},
  {"a letter then a digit", "x1\n2\n", {number, number}, {"no number", "2"}},
  {"a lone minus", "-\n2\n", {number, number}, {"no number", "2"}},
  {"a lone plus", "+\n2\n", {number, number}, {"no number", "2"}},
  {"beyond 32 bits", "2147483648 7\n2\n", {number, number}, {"no number", "2"}},
  {"beyond 32 bits below", "-99999999999\n2\n", {number, number}, {"no number", "2"}},
  {"a thrown-away line before the end", "abc", {number, line}, {"no number", "end"}},

  // The commands' lines.
  {"lines", "North\n\nQuit\n", {line, line, line, line}, {"\"North\"", "\"\"", "\"Quit\"", "end"}},
  {"a last line without its line end", "Quit", {line, line}, {"\"Quit\"", "end"}},
  // A line made on Windows ends in CR LF, and plays as it does there, where the C library drops
  // the CR; a CR that no LF follows is a character like any other.
  {"a carriage return before the line end is no part of the line", "North\r\n",
   {line, line}, {"\"North\"", "end"}},
  {"a carriage return alone is kept", "a\rb\n", {line}, {"\"a\\rb\""}},
  {"a carriage return at the end of input is kept", "North\r", {line, line}, {"\"North\\r\"", "end"}},
  {"of two carriage returns only the one before the line end goes", "North\r\r\n", {line},
   {"\"North\\r\""}},
  {"blanks are kept", " North \t\n", {line}, {"\" North \t\""}},
  {"no input at all", "", {line, line}, {"end", "end"}},
  {"the longest command whole", "Wild Harbor\n", {line}, {"\"Wild Harbor\""}},
  // Kept up to one character more than "Wild Harbor", so that a longer line is no command.
  {"one character more than the longest command", "Wild Harbor!\n", {line}, {"\"Wild Harbor!\""}},
  {"a longer line is cut", "Wild Harbor!!\nNorth\n", {line, line},
   {"\"Wild Harbor!\"", "\"North\""}},
  {"a line of a mebibyte", "North" + long_line + "\nQuit\n", {line, line},
   {"\"Northxxxxxxx\"", "\"Quit\""}},
  {"a mebibyte without a line end", long_line, {line, line}, {"\"xxxxxxxxxxxx\"", "end"}},

  // The waits take one character beneath the stream and never the one a number left behind.
  {"a wait after a number waits for the next line", "2\nx\n",
   {number, wait, line, wait}, {"2", "'x'", "\"\"", "'\\n'"}},
  {"a wait after a number at the end of input", "2\n", {number, wait, line}, {"2", "end", "\"\""}},
  {"a wait takes one character and leaves the rest of its line", "abNorth\nSouth\n",
   {wait, wait, line, line}, {"'a'", "'b'", "\"North\"", "\"South\""}},
  {"a wait for Enter", "\nQuit\n", {wait, line}, {"'\\n'", "\"Quit\""}},
  {"a wait after a line", "North\nx", {line, wait, wait}, {"\"North\"", "'x'", "end"}},
  {"the end of input, again and again", "", {wait, wait}, {"end", "end"}},
  {"a number after a wait", "x2\n", {wait, number}, {"'x'", "2"}},

  // Windows' line ends give every reader what Unix' do.
  {"a number and its line end from Windows", "2\r\n", {number, line}, {"2", "\"\""}},
  {"a wait after a number from Windows", "2\r\nx\r\n",
   {number, wait, line, wait}, {"2", "'x'", "\"\"", "'\\n'"}},
  {"a wait for Enter from Windows", "\r\nQuit\r\n", {wait, line}, {"'\\n'", "\"Quit\""}},
};

TEST(Readers, MustReadAndMustRefuse) {
  for (const read_case& c : cases) {
    type(c.typed);
    testing::internal::CaptureStdout();  // the waits' echo
    std::vector<std::string> got;
    for (reader r : c.reads) got.push_back(read_with(r));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, c.want) << c.what;
  }
}

// However long the line, the reader holds no more of it than it keeps.
TEST(Readers, ALongLineIsNotHeld) {
  type("Quit" + long_line + "\n");
  std::string typed;
  ASSERT_TRUE(read_line(typed));
  EXPECT_EQ(typed, "Quitxxxxxxxx");
  EXPECT_LT(typed.capacity(), 64u);
}

TEST(Readers, TheEchoOfAWait) {
  type("\nab");
  testing::internal::CaptureStdout();
  EXPECT_EQ(getche(), '\n');
  EXPECT_EQ(getche(), 'a');
  EXPECT_EQ(getche(), 'b');
  EXPECT_EQ(getche(), EOF);  // no character, but still the line end
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\na\nb\n\n");
}

// A question has nothing more to read: the game ends there, as on Quit.
TEST(Readers, TheEndOfInputAtAQuestionEndsTheGame) {
  for (const char* typed : {"", "\n \n", "abc\n"}) {
    type(typed);
    int value = 0;
    EXPECT_EXIT({
      read_number(value);
      read_number(value);
    }, testing::ExitedWithCode(0), "") << typed;
  }
}

// What the game wrote must be out before a read can wait for the player: the prompt, the
// question. Standard output here is a pipe, which the C library fills without writing.
TEST(Readers, EachReaderShowsTheOutputFirst) {
  for (reader r : {number, line, wait}) {
    type("1\n");
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(pipe_ends[1], STDOUT_FILENO);
    std::printf("> ");
    read_with(r);
    char shown[8] = {};
    fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
    const ssize_t n = read(pipe_ends[0], shown, sizeof shown);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    EXPECT_GE(n, 2) << "reader " << r;
    EXPECT_EQ(std::string(shown, 2), "> ") << "reader " << r;
  }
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
  for (reader r : {number, line, wait}) {
    type("1\n");
    EXPECT_EXIT(
        {
          catch_lost_output(end_with);
          if (std::freopen("/dev/full", "w", stdout) == nullptr) std::_Exit(2);
          std::printf("a screen nobody sees\n");
          read_with(r);
          std::_Exit(3);  // the read must not come back
        },
        ::testing::ExitedWithCode(11),
        "^exile: cannot write to standard output: No space left on device\n$")
        << "reader " << r;
  }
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

// A read of standard input that fails (a terminal that went away, a folder, a closed stream)
// is not the end of input: whichever reader meets it, the game says why at once and ends with
// status 1, also when the failure comes in the middle of a line or right after a number.
struct failure_case {
  const char* what;
  std::string typed;  // before the read that fails
  std::vector<reader> reads;
  int error;
  const char* said;
};

const failure_case failure_cases[] = {
  {"a menu number", "", {number}, EIO, "Input/output error"},
  {"a menu number after a line without one", "abc\n", {number, number}, EIO, "Input/output error"},
  {"a menu number half typed", "1", {number}, EISDIR, "Is a directory"},
  {"a command line", "", {line}, EBADF, "Bad file descriptor"},
  {"a command line half typed", "Nor", {line}, EIO, "Input/output error"},
  {"a command line after a CR", "North\r", {line}, EIO, "Input/output error"},
  {"a wait", "", {wait}, EIO, "Input/output error"},
  {"a wait after a number", "2\n", {number, wait}, EIO, "Input/output error"},
};

TEST(LostInput, EveryReaderSaysWhyAndEndsWithStatusOne) {
  for (const failure_case& c : failure_cases) {
    type(c.typed, c.error);
    EXPECT_EXIT(
        {
          catch_lost_output(end_with);
          for (reader r : c.reads) read_with(r);
          std::_Exit(3);  // the read that fails must not come back
        },
        ::testing::ExitedWithCode(11),
        std::string("^exile: cannot read standard input: ") + c.said + "\n$")
        << c.what;
  }
}

// Without a way out (as in the table above) a failed read gives what the end of input gives.
TEST(LostInput, WithoutAWayOutAFailedReadIsTheEnd) {
  type("North\n", EIO);
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_with(line), "\"North\"");
  EXPECT_EQ(read_with(line), "end");
  EXPECT_EQ(read_with(wait), "end");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "exile: cannot read standard input: Input/output error\n");
}

// The platform's own standard input, beneath the readers: a read that a signal interrupted is
// tried again, and one that would block (a descriptor left non-blocking) waits for input; only
// the end of input is the end. Each runs in a process of its own, with a pipe as standard input
// that another thread fills a moment later.
void pass_on(int) {}

void fill_later(int pipe_in, bool interrupt_first, pthread_t reader) {
  std::thread([=] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (interrupt_first) {
      pthread_kill(reader, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (write(pipe_in, "x", 1) != 1) std::_Exit(4);
    close(pipe_in);
  }).detach();
}

// 0 when the platform's source gives 'x' and then the end of input, with no failure.
int read_the_pipe(bool non_blocking, bool interrupted) {
  int ends[2];
  if (pipe(ends) != 0 || dup2(ends[0], STDIN_FILENO) != STDIN_FILENO) return 2;
  close(ends[0]);
  if (non_blocking) fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
  struct sigaction wake {};
  wake.sa_handler = pass_on;  // without SA_RESTART: the blocked read fails with EINTR
  sigaction(SIGUSR1, &wake, nullptr);
  fill_later(ends[1], interrupted, pthread_self());
  const int c = input_source::next_character();
  const int end = input_source::next_character();
  return c == 'x' && end == EOF && input_source::read_failure() == 0 ? 0 : 3;
}

TEST(PlatformInput, AnInterruptedReadIsTriedAgain) {
  EXPECT_EXIT(std::_Exit(read_the_pipe(false, true)), ::testing::ExitedWithCode(0), "");
}

TEST(PlatformInput, ANonBlockingInputIsWaitedFor) {
  EXPECT_EXIT(std::_Exit(read_the_pipe(true, false)), ::testing::ExitedWithCode(0), "");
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
