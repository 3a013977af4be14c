// net_exec.h - the command skrivel.net's exec names, run after a save.
#pragma once

// After a save of this call: the exec command of skrivel.net set going, to
// run once the door has ended (host_start_after_exit), when skrivel.net and
// the door's directory are the door's user's or root's alone; otherwise the
// sysop is told why it is not run.  Nothing without exec or without a save.
void wall_net_exec_after_save();
