#pragma once
// SIGINT, SIGTERM, SIGHUP and SIGPIPE end chorlet-render cleanly: the
// handler only records the signal; the songs being rendered see it between
// two blocks, remove their unfinished files and report, and the program then
// ends by the same signal.

// Installs the handlers. SIGXFSZ is ignored, so that a file-size limit shows
// as a write error of the song instead of killing the process. Call once,
// before any thread starts.
void catchInterruptions();

// The signal that asked the program to end, 0 while none did. Any thread.
int interruption();

// "SIGTERM" and the like.
const char* signalName(int signal);

// Ends the process by the signal caught, as if it had not been handled.
[[noreturn]] void endByInterruption();
