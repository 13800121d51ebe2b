# The faults that the doors' checks must catch, each put into a copy of the tree (faults.cmake).
#
# Each: the case; the file it changes; how: ADD a line at its end, DROP the lines that match a
# pattern, or REPLACE a text (old=>new, \n a line end); the line, pattern or text; and what the
# check must say.
set(door_faults
  # case                  file               how   line or pattern                          said
  relative_include        city/events.cpp    ADD   [[#include "../game/game.h"]]             [["../game/game.h" is no "<room>/<header>"]]
  own_header_by_folder    console/conio.cpp  ADD   [[#include "screen.h"]]                   [["screen.h" is no "<room>/<header>"]]
  inside_of_another_room  game/title.cpp     ADD   [[#include "console/screen.h"]]           [["console/screen.h" is inside the room console]]
  room_not_used           city/view.cpp      ADD   [[#include "game/game.h"]]                [["game/game.h" is of the room game, which city does not use]]
  room_the_program_skips  game/main.cpp      ADD   [[#include "files/files.h"]]              [["files/files.h" is of the room files, which exile does not use]]
  sdl_in_city             city/view.cpp      ADD   [[#include <SDL.h>]]                      [[<SDL.h> is a header of SDL2]]
  openmpt_in_game         game/startup.cpp   ADD   [[#include <libopenmpt/libopenmpt.hpp>]]  [[<libopenmpt/libopenmpt.hpp> is a header of libopenmpt]]
  alsa_in_state           state/ending.cpp   ADD   [[#include <alsa/asoundlib.h>]]           [[<alsa/asoundlib.h> is a header of ALSA]]
  sdl_in_the_program      game/main.cpp      ADD   [[#include <SDL_audio.h>]]                [[<SDL_audio.h> is a header of SDL2]]
  header_not_in_table     items/extra.h      ADD   [[#pragma once]]                          [[items/extra.h: a header that the table of rooms names neither]]
  map_without_a_room      README.md          DROP  [[^\| `files/` \| `exile_files`]]          [[README.md's map of the rooms differs]]
  map_with_one_door_less  README.md          REPLACE [[`game/game.h`, `game/arguments.h`=>`game/game.h`]] [[README.md's map of the rooms differs]]
  map_with_a_stray_row    README.md          REPLACE [[| `files/` |=>| `save/` | `exile_save` | `save/save.h` | no other room | |\n| `files/` |]] [[README.md's map of the rooms differs]]
)
