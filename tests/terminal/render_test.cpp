// The console services on a POSIX terminal, checked as a terminal renders them.
//
// Each case runs a small program of console calls in a child process whose standard input,
// output and controlling terminal are a pseudo-terminal; everything it writes goes through
// libvterm, a terminal emulator, which also answers what the program asks (where the cursor
// is). The test then compares the emulator's cells, their colours, the cursor and its shape
// with what each service must leave, at the moments the program marks and once it has ended.
#include <gtest/gtest.h>
#include <vterm.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/conio.h"

// ------------------------------------------------------------------ the size queries
//
// Every query of the terminal's size (TIOCGWINSZ) that the console makes in a child is counted:
// this program's ioctl stands in front of the C library's and hands every call on to it.
namespace {
int size_queries = 0;
}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list rest;
  va_start(rest, request);
  void* argument = va_arg(rest, void*);
  va_end(rest);
  if (request == TIOCGWINSZ) ++size_queries;
  using call = int (*)(int, unsigned long, ...);
  static const call library_ioctl = reinterpret_cast<call>(dlsym(RTLD_NEXT, "ioctl"));
  return library_ioctl(fd, request, argument);
}

namespace {

// ------------------------------------------------------------------ inside the child

// A moment to look at: OSC 7770, a string that no terminal gives a meaning, so that the
// emulator lets the test see it where it stands among the program's output.
constexpr char mark_sequence[] = "\x1b]7770\x07";

int report_fd = -1;

void mark() {
  std::fflush(stdout);
  std::fputs(mark_sequence, stdout);
  std::fflush(stdout);
}

// What the program found out (the console's answers), for the test to compare.
void report(const std::string& what) {
  const std::string line = what + "\n";
  if (write(report_fd, line.data(), line.size()) < 0) std::_Exit(3);
}

std::string number(int n) { return std::to_string(n); }

// ------------------------------------------------------------------ the terminal

struct cell_colours {
  int fg, bg;  // colour index, or -1 for the terminal's own colour
  bool operator==(const cell_colours&) const = default;
};

std::ostream& operator<<(std::ostream& out, const cell_colours& c) {
  return out << "fg " << c.fg << " bg " << c.bg;
}

int index_of(const VTermColor& c, bool background) {
  if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c)) return -1;
  return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : 1000;  // 1000: a colour given in RGB
}

// What the terminal showed at one moment.
struct picture {
  std::vector<std::string> rows;  // trailing blanks and empty rows left out
  VTermPos cursor{};
  bool cursor_visible = true;
  bool cursor_blink = true;
  int cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;
  cell_colours pen{};             // the colours that the next character would get
  int scrollback = 0;             // lines kept above the screen
  std::vector<cell_colours> colours;
  int columns = 0;

  cell_colours at(int row, int column) const { return colours[row * columns + column]; }
};

class terminal {
 public:
  terminal(int rows, int columns) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks callbacks = {
      .damage = nullptr, .moverect = nullptr, .movecursor = nullptr,
      .settermprop = [](VTermProp prop, VTermValue* value, void* self) {
        static_cast<terminal*>(self)->property(prop, *value);
        return 1;
      },
      .bell = nullptr, .resize = nullptr,
      .sb_pushline = [](int, const VTermScreenCell*, void* self) {
        ++static_cast<terminal*>(self)->scrollback_;
        return 1;
      },
      .sb_popline = nullptr,
    };
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // What libvterm leaves to the terminal around it: the window size that a program asks for,
    // and the marks.
    static const VTermParserCallbacks fallbacks = {
      .text = nullptr, .control = nullptr, .escape = nullptr,
      .csi = [](const char* leader, const long args[], int count, const char* intermediates,
                char command, void* self) {
        std::string seen = std::string(leader ? leader : "") + (intermediates ? intermediates : "");
        for (int i = 0; i < count; ++i) seen += (i ? ";" : "") + std::to_string(CSI_ARG(args[i]));
        static_cast<terminal*>(self)->requests.push_back(seen + command);
        return 1;
      },
      .osc = [](const char* text, size_t length, void* self) {
        if (std::string(text, length) == "7770") static_cast<terminal*>(self)->take_picture();
        return 1;
      },
      .dcs = nullptr, .resize = nullptr,
    };
    vterm_screen_set_unrecognised_fallbacks(screen_, &fallbacks, this);
    vterm_output_set_callback(vt_, [](const char* bytes, size_t length, void* self) {
      static_cast<terminal*>(self)->answer(bytes, length);
    }, this);
    vterm_screen_reset(screen_, 1);
  }
  ~terminal() { vterm_free(vt_); }
  terminal(const terminal&) = delete;
  terminal& operator=(const terminal&) = delete;

  std::vector<picture> pictures;      // one per mark, in order
  picture at_end;                     // once the program has ended
  std::vector<std::string> requests;  // control sequences that libvterm leaves to its host
  std::string reports;                // what the program reported, a line each
  std::string output;                 // every byte that the program wrote
  int status = -1;                    // as waitpid gives it

  // Runs `program` with this terminal as its console; `typed` is waiting in the terminal's
  // input before it starts. Returns once the program has ended and its output is rendered.
  void run(const std::function<void()>& program, const std::string& typed = "") {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(columns_);
    int slave = -1;
    ASSERT_EQ(openpty(&master_, &slave, nullptr, nullptr, &size), 0);
    int reports[2];
    ASSERT_EQ(pipe(reports), 0);
    if (!typed.empty()) {
      ASSERT_EQ(write(master_, typed.data(), typed.size()), ssize_t(typed.size()));
      // The terminal hands typed keys on to the program's side a moment later: the program must
      // find them there from its first instruction on, as keys typed long before.
      int waiting = 0;
      for (int tries = 0; tries < 5000 && waiting < int(typed.size()); ++tries) {
        if (ioctl(slave, FIONREAD, &waiting) != 0) break;
        if (waiting < int(typed.size())) usleep(1000);
      }
      ASSERT_EQ(waiting, int(typed.size())) << "the typed keys never reached the program's side";
    }
    std::fflush(nullptr);  // nothing of the test's own output may come out twice
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(master_);
      close(reports[0]);
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, STDIN_FILENO);
      dup2(slave, STDOUT_FILENO);
      close(slave);
      report_fd = reports[1];
      setenv("TERM", "xterm", 1);
      program();
      std::exit(0);
    }
    close(slave);
    close(reports[1]);
    bool output_open = true, reports_open = true;
    while (output_open || reports_open) {
      pollfd ends[2] = {{output_open ? master_ : -1, POLLIN, 0},
                        {reports_open ? reports[0] : -1, POLLIN, 0}};
      // Generous: only a program that hangs takes this long.
      if (poll(ends, 2, 20000) <= 0) {
        ADD_FAILURE() << "the program did not end";
        kill(child, SIGKILL);
        break;
      }
      char bytes[4096];
      if (ends[0].revents) {
        const ssize_t n = read(master_, bytes, sizeof bytes);
        if (n > 0) {
          output.append(bytes, std::size_t(n));
          render(bytes, std::size_t(n));
        }
        else if (n == 0 || errno != EINTR) output_open = false;  // EIO: the program has gone
      }
      if (ends[1].revents) {
        const ssize_t n = read(reports[0], bytes, sizeof bytes);
        if (n > 0) this->reports.append(bytes, std::size_t(n));
        else if (n == 0 || errno != EINTR) reports_open = false;
      }
    }
    render("", 0);
    waitpid(child, &status, 0);
    close(reports[0]);
    close(master_);
    master_ = -1;
    at_end = snapshot();
  }

 private:
  void property(VTermProp prop, const VTermValue& value) {
    if (prop == VTERM_PROP_CURSORVISIBLE) cursor_visible_ = value.boolean;
    if (prop == VTERM_PROP_CURSORBLINK) cursor_blink_ = value.boolean;
    if (prop == VTERM_PROP_CURSORSHAPE) cursor_shape_ = value.number;
  }

  void answer(const char* bytes, std::size_t length) {
    if (master_ >= 0 && write(master_, bytes, length) != ssize_t(length)) ADD_FAILURE() << "no answer";
  }

  // libvterm keeps no lines above the screen: the terminal around it does (sb_pushline), and
  // so it is the one to forget them when the program erases the saved lines (ED 3).
  void render(const char* bytes, std::size_t length) {
    static const std::string erase_saved = "\x1b[3J";
    pending_.append(bytes, length);
    for (std::size_t at; (at = pending_.find(erase_saved)) != std::string::npos;) {
      vterm_input_write(vt_, pending_.data(), at + erase_saved.size());
      scrollback_ = 0;
      pending_.erase(0, at + erase_saved.size());
    }
    // A sequence cut by the end of a read waits for the rest.
    std::size_t keep = 0;
    for (std::size_t n = 1; n < erase_saved.size() && n <= pending_.size(); ++n)
      if (pending_.compare(pending_.size() - n, n, erase_saved, 0, n) == 0) keep = n;
    if (length == 0) keep = 0;
    vterm_input_write(vt_, pending_.data(), pending_.size() - keep);
    pending_.erase(0, pending_.size() - keep);
  }

  void take_picture() { pictures.push_back(snapshot()); }

  picture snapshot() const {
    picture p;
    p.columns = columns_;
    for (int row = 0; row < rows_; ++row) {
      std::string text;
      for (int column = 0; column < columns_; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, {row, column}, &cell);
        text += cell.chars[0] ? char(cell.chars[0]) : ' ';
        p.colours.push_back({index_of(cell.fg, false), index_of(cell.bg, true)});
      }
      text.erase(text.find_last_not_of(' ') + 1);
      p.rows.push_back(text);
    }
    while (!p.rows.empty() && p.rows.back().empty()) p.rows.pop_back();
    VTermState* state = vterm_obtain_state(vt_);
    vterm_state_get_cursorpos(state, &p.cursor);
    VTermValue fg, bg;
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
    p.pen = {index_of(fg.color, false), index_of(bg.color, true)};
    p.cursor_visible = cursor_visible_;
    p.cursor_blink = cursor_blink_;
    p.cursor_shape = cursor_shape_;
    p.scrollback = scrollback_;
    return p;
  }

  int rows_, columns_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  std::string pending_;
  bool cursor_visible_ = true, cursor_blink_ = true;
  int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
  int scrollback_ = 0;
};

using rows = std::vector<std::string>;

// The control sequences (CSI) in `output` that end in `final`: "m" for colours, "h" and "l" for
// modes such as the cursor's visibility, "q" for its shape.
std::vector<std::string> sequences_ending(const std::string& output, char final) {
  std::vector<std::string> found;
  for (std::size_t at = output.find("\x1b["); at != std::string::npos; at = output.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < output.size() && (output[end] < 0x40 || output[end] > 0x7E)) ++end;
    if (end < output.size() && output[end] == final) found.push_back(output.substr(at + 1, end - at));
  }
  return found;
}

std::string at(VTermPos p) { return "row " + number(p.row) + " column " + number(p.col); }

// ------------------------------------------------------------------ the cases

struct screen_case {
  const char* what;
  void (*program)();
  rows screen;     // at the program's last mark
  VTermPos cursor;
};

// Forty lines, so that the first sixteen have scrolled out of the 24 rows.
void fill_and_scroll() {
  for (int i = 1; i <= 40; ++i) std::printf("line %d\n", i);
}

const screen_case screen_cases[] = {
  {"clrscr blanks the screen and the lines scrolled out, the cursor at the top-left corner",
   [] { fill_and_scroll(); std::printf("half a line"); clrscr(); mark(); }, {}, {0, 0}},
  {"clrscr with the cursor at the top",
   [] { fill_and_scroll(); gotoxy(1, 1); clrscr(); mark(); }, {}, {0, 0}},
  {"clrscr with the cursor in the middle",
   [] { fill_and_scroll(); gotoxy(40, 12); clrscr(); mark(); }, {}, {0, 0}},
  {"the next output after clrscr starts at the top-left corner",
   [] { fill_and_scroll(); clrscr(); std::printf("top\nnext"); mark(); }, {"top", "next"}, {1, 4}},
  {"clrscr twice", [] { std::printf("a\nb"); clrscr(); clrscr(); std::printf("c"); mark(); },
   {"c"}, {0, 1}},
  {"gotoxy counts from 1", [] { gotoxy(10, 5); putch('X'); mark(); },
   {"", "", "", "", "         X"}, {4, 10}},
  {"gotoxy to the last cell", [] { gotoxy(80, 24); mark(); }, {}, {23, 79}},
  {"gotoxy to the first cell", [] { std::printf("ab\ncd"); gotoxy(1, 1); mark(); },
   {"ab", "cd"}, {0, 0}},
  // A place outside the terminal leaves the cursor where it was.
  {"gotoxy outside the terminal",
   [] {
     gotoxy(5, 3);
     gotoxy(0, 0);
     gotoxy(0, 5);
     gotoxy(81, 1);
     gotoxy(1, 25);
     gotoxy(-3, 2);
     gotoxy(70000, 2);  // cut to 16 bits: 4464, still outside
     mark();
   },
   {}, {2, 4}},
  {"cputs writes the text and a line end", [] { cputs("ab"); cputs(""); cputs("c"); mark(); },
   {"ab", "", "c"}, {3, 0}},
  {"putch and insline", [] { putch('x'); putch('y'); insline(); putch('z'); mark(); },
   {"xy", "z"}, {1, 1}},
};

TEST(Console, ClearingMovingAndWriting) {
  for (const screen_case& c : screen_cases) {
    terminal t(24, 80);
    t.run(c.program);
    ASSERT_EQ(t.pictures.size(), 1u) << c.what;
    const picture& p = t.pictures.back();
    EXPECT_EQ(p.rows, c.screen) << c.what;
    EXPECT_EQ(at(p.cursor), at(c.cursor)) << c.what;
    EXPECT_EQ(p.scrollback, 0) << c.what;
  }
}

// A clear asks the terminal for its size once, whether the screen is cleared with a sequence or
// cell by cell: it is asked twice or three times a turn, and each question is a system call.
TEST(Console, AClearAsksTheSizeOnce) {
  terminal t(24, 80);
  t.run([] {
    std::printf("x");
    for (int clear = 0; clear < 3; ++clear) {
      size_queries = 0;
      clrscr();
      report("queries " + number(size_queries));
    }
  });
  EXPECT_EQ(t.reports, "queries 1\nqueries 1\nqueries 1\n");
}

// The console's colour codes (blue in bit 0, red in bit 2, brightness in bit 3) as the
// terminal's colour numbers (red in bit 0, blue in bit 2): each colour looks as it is named.
struct named_colour {
  int console;
  int terminal;
};
const named_colour named_colours[] = {
  {BLACK, 0},     {BLUE, 4},       {GREEN, 2},       {CYAN, 6},
  {RED, 1},       {MAGENTA, 5},    {BROWN, 3},       {LIGHTGRAY, 7},
  {DARKGRAY, 8},  {LIGHTBLUE, 12}, {LIGHTGREEN, 10}, {LIGHTCYAN, 14},
  {LIGHTRED, 9},  {LIGHTMAGENTA, 13}, {YELLOW, 11},  {WHITE, 15},
};

TEST(Console, EveryColour) {
  terminal t(24, 80);
  t.run([] {
    for (const named_colour& c : named_colours) {
      textcolor(c.console);
      putch('f');
    }
    putch('\n');
    textcolor(LIGHTGRAY);
    for (const named_colour& c : named_colours) {
      textbackground(c.console);
      putch('b');
    }
    mark();
  });
  ASSERT_EQ(t.pictures.size(), 1u);
  const picture& p = t.pictures[0];
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(p.at(0, i), (cell_colours{named_colours[i].terminal, 0})) << "text colour " << i;
    EXPECT_EQ(p.at(1, i), (cell_colours{7, named_colours[i].terminal})) << "background " << i;
  }
}

struct colour_case {
  const char* what;
  void (*program)();
  cell_colours want;  // of the character written after the calls
};

const colour_case colour_cases[] = {
  {"textcolor(RED) on BLUE", [] { textbackground(BLUE); textcolor(RED); }, {1, 4}},
  {"textcolor(128) is white", [] { textcolor(128); }, {15, 0}},
  {"textbackground(128) is white", [] { textbackground(128); }, {7, 15}},
  {"highvideo from the first colours", [] { highvideo(); }, {7, 12}},
  {"highvideo from brown on green", [] { textcolor(BROWN); textbackground(GREEN); highvideo(); },
   {15, 14}},
  {"textattr sets both at once", [] { textattr(0x1E); }, {11, 4}},
  {"textattr of more than eight bits", [] { textattr(0x1234E); }, {11, 1}},
  {"textattr leaves the remembered colours", [] { textattr(0x1E); textcolor(RED); }, {1, 0}},
};

TEST(Console, ColourOperations) {
  for (const colour_case& c : colour_cases) {
    terminal t(24, 80);
    t.run([&c] {
      c.program();
      putch('x');
      mark();
    });
    ASSERT_EQ(t.pictures.size(), 1u) << c.what;
    EXPECT_EQ(t.pictures[0].at(0, 0), c.want) << c.what;
  }
}

struct cursor_case {
  int type;
  bool visible;
  int shape;
  bool blink;
};

// 0 hides the cursor, 1 fills the cell, 2 is a thin line; any other type shows the terminal's
// usual cursor.
const cursor_case cursor_cases[] = {
  {0, false, VTERM_PROP_CURSORSHAPE_BLOCK, true},
  {1, true, VTERM_PROP_CURSORSHAPE_BLOCK, false},
  {2, true, VTERM_PROP_CURSORSHAPE_UNDERLINE, false},
  {7, true, VTERM_PROP_CURSORSHAPE_BLOCK, true},
  {-1, true, VTERM_PROP_CURSORSHAPE_BLOCK, true},
};

TEST(Console, CursorTypes) {
  terminal t(24, 80);
  t.run([] {
    for (const cursor_case& c : cursor_cases) {
      _setcursortype(c.type);
      mark();
    }
  });
  ASSERT_EQ(t.pictures.size(), std::size(cursor_cases));
  for (std::size_t i = 0; i < std::size(cursor_cases); ++i) {
    const cursor_case& c = cursor_cases[i];
    const picture& p = t.pictures[i];
    EXPECT_EQ(p.cursor_visible, c.visible) << "type " << c.type;
    EXPECT_EQ(p.cursor_shape, c.shape) << "type " << c.type;
    if (c.visible) {
      EXPECT_EQ(p.cursor_blink, c.blink) << "type " << c.type;
    }
  }
  // A hidden cursor shown again by the next type: nothing else needed.
  EXPECT_TRUE(t.pictures[1].cursor_visible);
}

// The window asks the terminal for a size of right - left + 1 columns and bottom - top + 1
// rows, and then places the cursor at (left, top) counted from 1.
TEST(Console, Window) {
  terminal t(24, 80);
  t.run([] {
    window(1, 2, 40, 20);
    mark();
    window(5, 5, 4, 10);  // no size at all: nothing is asked, the cursor still moves
    mark();
  });
  ASSERT_EQ(t.pictures.size(), 2u);
  EXPECT_EQ(t.requests, (rows{"8;19;40t"}));
  EXPECT_EQ(at(t.pictures[0].cursor), at({1, 0}));
  EXPECT_EQ(at(t.pictures[1].cursor), at({4, 4}));
}

// The operations that read the console: the terminal is asked where its cursor is, and its
// size comes from the terminal itself.
TEST(Console, ReadingTheCursorAndTheBuffer) {
  terminal t(30, 100);
  t.run([] {
    gotoxy(13, 8);
    report("wherex " + number(wherex()) + " wherey " + number(wherey()));
    gotoxy(1, 1);
    report("wherex " + number(wherex()) + " wherey " + number(wherey()));
    textattr(0x1E);
    gotoxy(4, 11);
    text_info info{};
    info.currmode = 42;
    gettextinfo(&info);
    report("window " + number(info.winleft) + " " + number(info.wintop) + " " +
           number(info.winright) + " " + number(info.winbottom) + " attribute " +
           number(info.attribute) + " normattr " + number(info.normattr) + " currmode " +
           number(info.currmode) + " size " + number(info.screenwidth) + " x " +
           number(info.screenheight) + " cursor " + number(info.curx) + " " + number(info.cury));
    putch('x');
    mark();
  });
  EXPECT_EQ(t.reports,
            "wherex 12 wherey 5\n"
            "wherex 0 wherey -2\n"
            "window 0 0 99 29 attribute 30 normattr 7 currmode 42 size 100 x 30 cursor 3 8\n");
  // Asking moved nothing: the x is where gotoxy put the cursor.
  ASSERT_EQ(t.pictures.size(), 1u);
  EXPECT_EQ(t.pictures[0].rows.size(), 11u);
  EXPECT_EQ(t.pictures[0].rows.back(), "   x");
}

// Keys typed before the game asked for them come before the terminal's answer in the input:
// the console does not ask then, so that no key is swallowed.
TEST(Console, KeysTypedAheadAreNotSwallowed) {
  terminal t(24, 80);
  t.run([] {
    gotoxy(13, 8);
    report("wherex " + number(wherex()) + " wherey " + number(wherey()));
    char line[64] = {};
    if (std::fgets(line, sizeof line, stdin) == nullptr) report("no line");
    report(std::string("read ") + line);
  }, "North\n");
  EXPECT_EQ(t.reports, "wherex 0 wherey -2\nread North\n\n");
}

TEST(Console, AWaitEchoesTheKey) {
  terminal t(24, 80);
  t.run([] {
    const int key = getche();
    report("key " + number(key));
    mark();
  }, "x\n");
  EXPECT_EQ(t.reports, "key 120\n");
  ASSERT_EQ(t.pictures.size(), 1u);
  // The terminal's own echo of the typed line, then the game's of the character it took.
  EXPECT_EQ(t.pictures[0].rows, (rows{"x", "x"}));
  EXPECT_EQ(at(t.pictures[0].cursor), at({2, 0}));
}

// Whatever the game changed of the terminal's colours and cursor, the terminal has its own
// back when the game ends, however it ends; what the game did not change it leaves alone.
struct ending_case {
  const char* what;
  void (*program)();
  bool interrupted;
  bool colours_changed, cursor_changed;
};

const ending_case ending_cases[] = {
  {"colours and a hidden cursor, then exit",
   [] { textcolor(YELLOW); textbackground(BLUE); _setcursortype(0); putch('x'); mark(); }, false,
   true, true},
  {"a thin cursor, then exit", [] { _setcursortype(2); mark(); }, false, false, true},
  {"colours alone, then exit", [] { textcolor(RED); mark(); }, false, true, false},
  {"a whole-cell cursor and textattr, then exit",
   [] { _setcursortype(1); textattr(0x4F); mark(); }, false, true, true},
  {"colours and a hidden cursor, then Ctrl-C",
   [] {
     catch_interrupts(die_of_interrupt);
     textcolor(LIGHTGREEN);
     _setcursortype(0);
     mark();
     kill(getpid(), SIGINT);
     for (;;) pause();
   },
   true, true, true},
};

TEST(Console, TheTerminalIsPutBackAtTheEnd) {
  for (const ending_case& c : ending_cases) {
    terminal t(24, 80);
    t.run(c.program);
    ASSERT_EQ(t.pictures.size(), 1u) << c.what;
    const picture& changed = t.pictures[0];
    EXPECT_TRUE(changed.pen != cell_colours({-1, -1}) || changed.cursor_shape != VTERM_PROP_CURSORSHAPE_BLOCK ||
                !changed.cursor_visible || !changed.cursor_blink)
        << c.what << ": the program changed nothing";
    const picture& end = t.at_end;
    EXPECT_EQ(end.pen, (cell_colours{-1, -1})) << c.what;
    EXPECT_TRUE(end.cursor_visible) << c.what;
    EXPECT_EQ(end.cursor_shape, VTERM_PROP_CURSORSHAPE_BLOCK) << c.what;
    EXPECT_TRUE(end.cursor_blink) << c.what;
    if (!c.colours_changed) {
      EXPECT_EQ(sequences_ending(t.output, 'm'), rows{}) << c.what << ": colours sent";
    }
    if (!c.cursor_changed) {
      EXPECT_EQ(sequences_ending(t.output, 'h'), rows{}) << c.what << ": the cursor shown";
      EXPECT_EQ(sequences_ending(t.output, 'q'), rows{}) << c.what << ": a cursor shape sent";
    }
    if (c.interrupted) {
      EXPECT_TRUE(WIFSIGNALED(t.status) && WTERMSIG(t.status) == SIGINT) << c.what;
    } else {
      EXPECT_TRUE(WIFEXITED(t.status) && WEXITSTATUS(t.status) == 0) << c.what;
    }
  }
}

// A game that only writes and clears leaves the terminal's colours and cursor as they were:
// nothing of them is sent, not even to put them back.
TEST(Console, WhatTheGameDoesNotChangeIsLeftAlone) {
  terminal t(24, 80);
  t.run([] {
    std::printf("x");
    clrscr();
    gotoxy(3, 3);
    wherex();
  });
  EXPECT_EQ(sequences_ending(t.output, 'm'), rows{}) << "colours sent";
  EXPECT_EQ(sequences_ending(t.output, 'h'), rows{}) << "the cursor shown";
  EXPECT_EQ(sequences_ending(t.output, 'q'), rows{}) << "a cursor shape sent";
}

}  // namespace
