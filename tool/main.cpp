// skrivel-wall's main: the sysop's tool starts in tool_main.
#include "tool/tool.h"

int main(int argc, char** argv) { return tool_main(argc, argv); }
