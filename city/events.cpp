// The story, told once per location the first time the character stands there.
#include <iostream>

#include "city/city.h"
#include "console/conio.h"
#include "sound/nfmod.h"
#include "state/state.h"

namespace {

// The values run from 0 to 4 in this order and must match the type column of the table in
// city/locations.cpp: the City Gate row holds 4, which is escape_story here. A kind added in the
// middle would shift the rows after it to other stories.
enum { exile_story, sentence_story, resolve_story, death_story, escape_story };

void tell_exile() {
  std::cout << "A crime was commited. You were blamed. You know the truth,\n"
               "and so does the court. Bribes were paid. Threats were made.\n"
               "But now you are blamed, and you are exiled.\n"
               "If you return, or try to stay, you will be killed.\n"
               "If you want to survive, you must must leave this city.\n";
}

void tell_sentence() {
  // The name is read from character when the passage is told, so it has to be set by then.
  std::cout << "The judges cold words ring through your head.\n"
               "\"" << character.name << ", for the crime of murder, you\n"
               "are exiled under pain of death. You will be hunted down\n"
               "as you leave. If you deserve to live, then  we will not\n"
               "Find you. NOW BEGONE!\"\n"
               "And now you are running. You hear the gaurds looking for you.\n"
               "\"I must keep gone,\" you tell yourself, \"Or a bucket my\n"
               "head shall fall into!\"";
}

void tell_resolve() {
  std::cout << "You know what you must do. You must earn the trust\n"
               "of the people, and not the law. How you do not know.\n"
               "But you must also get even, let justice be justified!\n";
}

void tell_death() {
  std::cout << "Your existence ceases. Your dying breath\n"
               "was \"Justice must be served,\" as you fell.\n"
               "The death was quick, your spirit flew, and\n"
               "care no more about your problem.\n"
               "Your body, however, was castaway like the\n"
               "garbage your death proved it to be!\n";
}

void tell_escape() {
  std::cout << "As you burst through the city gates, you\n"
               "hear the sound of the gaurds horses behind\n"
               "you, the dogs in the distance, the clanking\n"
               "of armor. You made it, and now, you must get\n"
               "back in.\n"
               "Will you earn the trust through politics,\n"
               "or will you be a hero and save the people\n"
               "from the dangers of the land?\n"
               "Or will you squeeze the fear into making\n"
               "them believe you?\n"
               "There is no wrong answer, and the choice is\n"
               "yours.\n";
}

void tell_credits() {
  std::cout << "To be continued...\n"
               "Coming this Winter.\n";
}

// A passage of the story on a screen of its own, left standing until the player goes on.
void tell(void (*text)()) {
  clrscr();
  text();
  // The key itself is dropped. Without this wait the next clear, or the end of the game, would
  // follow the text at once.
  getche();
}

}  // namespace

// Works on loc1 and loc2, not on the character's position, so draw_loc() has to run after a move
// and before this.
void trigger() {
  loc& here = locs[loc1][loc2];
  // The type alone cannot tell that a location has no story: the Courthouse Steps have type 0,
  // like the exile, and only their trig of 1 keeps them silent.
  if (here.trig != 0) return;
  switch (here.type) {
    case exile_story: tell(tell_exile); break;
    case sentence_story: tell(tell_sentence); break;
    case resolve_story: tell(tell_resolve); break;
    case death_story:
      tell(tell_death);
      // No break follows, so this relies on end_game() not returning; otherwise control would run
      // on into the escape.
      end_game(0);
    case escape_story:
      ingame.Stop();
      // The ending's music plays across both passages, and so through two key waits.
      endgame.Play();
      tell(tell_escape);
      tell(tell_credits);
      endgame.Stop();
      end_game(0);
    default: break;
  }
  clrscr();
  // here refers into locs, so the mark lasts: the street at (0, 1) starts with trig 0, tells the
  // exile once, and returns early on later visits.
  here.trig = 1;
  // The passage replaced the view, so the view and its prompt are put back before the next line is
  // read.
  draw_loc();
}
