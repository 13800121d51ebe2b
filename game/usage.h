// The usage that --help shows, and the arguments that ask for it: one of each per platform,
// chosen by the build (usage_linux.cpp, the web page's too, or usage_windows.cpp), since each
// names its own files, drivers and variables. Read by the command line (arguments.cpp).
#pragma once

#include <string_view>

// What the game is, how it plays, its files and what it reads from the environment; short
// enough for one screen of 80 by 24.
extern const std::string_view usage;

// Whether `argument` asks for the usage: --help or -h, and on Windows /? too, as its own
// programs take it.
bool asks_for_usage(std::string_view argument);
