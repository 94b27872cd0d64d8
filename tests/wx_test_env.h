#pragma once
// A bare toolkit application for GUI test programs that need no main window:
// started once before the first test (a failed wx assertion fails the running
// test instead of opening a dialog) and cleaned up after the last.

#include <functional>

// waitUntil (wait_until.h) letting the toolkit run its events between the
// checks; false when done() did not hold within the limit.
bool waitFor(const std::function<bool()>& done);
