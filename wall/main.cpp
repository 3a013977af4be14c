// The door's main: the program starts in wall_main.
#include "wall/wall.h"

int main(int argc, char** argv) { return wall_main(argc, argv); }
