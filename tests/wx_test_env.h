#pragma once
// A bare toolkit application for GUI test programs that need no main window:
// started once before the first test (a failed wx assertion fails the running
// test instead of opening a dialog) and cleaned up after the last.

#include <functional>

// Lets the toolkit run its events until done() holds; false after 5 s.
bool waitFor(const std::function<bool()>& done);
