// wall.h - the OneLiner wall: the door's own purpose.
//
// wall_main is the program's entry.  After door_init has brought the door
// environment up, the wall reads its options (lines 6-9 of the configuration
// file), loads the wall data file skrivel.dat and the ban list skrivel.bad,
// and runs its screens as one loop of states: the view question, the wall of
// the nine latest OneLiners, the menu, the posting dialogue (line editor,
// preview, save / re-enter / colour list / abort) and the goodbye screen,
// which ends the program.  Every character goes through door_putc and every
// key comes from door_get_key.
#pragma once

int wall_main(int argc, char** argv);
