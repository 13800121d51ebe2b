# The rooms of the game: one table of the folders, their doors, the rooms each uses, what each owns.
#
# Each room is a folder and a library of its own, exile_<room>. Its door is the headers that
# other rooms may include, reached as "<room>/<header>" through a folder of the build that holds
# nothing else. A room sees its own headers, the doors of the rooms it uses and nothing more, so
# an include that crosses into a room it does not use fails to compile. The libraries of others
# that a room owns are linked to it alone (PRIVATE): their headers reach no other room, and the
# static link still carries them to the program.
#
#   exile_room(<room> DOOR <header>... [INSIDE <header>...] [USES <room>...] [OWNS <library>...])
#   exile_program(<target> IN <room> SOURCES <file>... USES <room>...)
#   exile_library(<library> HEADERS <pattern>... [PROBE <header>])
#
# INSIDE names the headers that only the room's own files see (the console's screen device, the
# music player's engine); the tests of a room reach them through exile_<room>_inside, an
# interface library that links the room and opens its inside too. A program is made from files
# of a room's folder and uses rooms as a room does. A library of others is known by the headers
# that its users include (PROBE: one that is found only where the library is linked).
#
# The table is the one place the rooms' graph is written: exile_add_rooms builds the rooms from
# it, exile_room_targets names their targets for the hardening (cmake/hardening.cmake), the doors
# test reads it (tests/doors), and the README's map of the rooms is checked against it.

include(${CMAKE_CURRENT_LIST_DIR}/room_build.cmake)

# The libraries of others that rooms own, with the headers by which they are known.
#             library      headers                                 probe
exile_library(SDL2         HEADERS SDL.h SDL_*.h SDL2/*            PROBE SDL.h)
exile_library(libopenmpt   HEADERS libopenmpt/*)
exile_library(ALSA         HEADERS alsa/*)

# The rooms, from the bottom: each uses only rooms listed before it.
exile_room(console DOOR conio.h
           INSIDE screen.h terminal_sequences.h input.h input_source.h)
exile_room(files   DOOR files.h)
exile_room(sound   DOOR nfmod.h
           INSIDE audio.h audio_format.h song_file.h song_probe.h sdl_output.h
           OWNS   SDL2 libopenmpt ALSA)
exile_room(items   DOOR items.h)
exile_room(state   DOOR state.h
           USES   items console sound)
exile_room(city    DOOR city.h
           USES   state console sound)
exile_room(game    DOOR game.h arguments.h
           INSIDE usage.h
           USES   state items console files sound)
exile_program(exile IN game SOURCES main.cpp
              USES game state city console)
