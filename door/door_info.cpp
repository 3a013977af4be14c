// The one record of the caller and the connection (door_info.h).
#include "door/door_info.h"

DoorInfo door_info;
