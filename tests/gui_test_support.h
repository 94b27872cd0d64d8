#pragma once
// One toolkit application for a whole GUI test program, started before the
// first test and ended after the last, and helpers to let its events run.

#include <wx/string.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FixtureFolder;
class MainFrame;
class wxImage;
class wxWindow;
class wxApp;

// Writes a song of `beats` beats at 120 bpm and 48 ticks a beat (half a second
// a beat), a note struck and released on every beat so that the song's
// position moves on steadily; the song first picks instrument i for voice i.
std::string writeBeatSong(const FixtureFolder& files, const std::string& name, int beats,
                          const std::string& title = "Song",
                          const std::vector<std::string>& instruments = {});

// Chooses the test program's application object and its command-line
// arguments (after the program name) instead of a bare application. Both are
// called when the toolkit starts, before the first test. Call it from a
// static initialiser.
void useTestApp(std::function<wxApp*()> makeApp, std::function<std::vector<std::string>()> makeArguments);

// waitUntil (wait_until.h) letting the toolkit handle its events (timers,
// queued calls, repaints) between the checks; returns whether condition held.
bool waitFor(const std::function<bool()>& condition, int limitMs = 60000);

// Handles the events that are waiting now.
void handlePendingEvents();

// The client area of a shown window as the display shows it now.
wxImage onScreen(wxWindow* window);

// A main window as the application builds it: 620 x 600, that minimum, shown.
MainFrame* openMainFrame();
// Destroys it now (stopping a song that still sounds and closing the device).
void closeMainFrame(MainFrame* frame);

// Records the program's error boxes instead of showing them, while it lives.
class ErrorBoxRecorder {
public:
    ErrorBoxRecorder();
    ~ErrorBoxRecorder();
    std::vector<wxString> texts;
};

// Samples PlayState on a thread of its own and keeps each change, so that a
// test sees every state a song passes through, however short.
class StateRecorder {
public:
    StateRecorder();
    ~StateRecorder();
    // The distinct states in the order they were seen, starting with the state
    // at construction.
    std::vector<int> states();

    // The same with every Stopping that directly precedes Idle left out. The
    // play thread leaves its loop only on Stopping, so Idle after a running
    // song proves Stopping was there; it may last too short a time for the
    // sampler to see on a loaded machine.
    std::vector<int> statesWithoutFinalStops();

private:
    std::atomic<bool> running{true};
    std::mutex guard;
    std::vector<int> seen;
    std::thread sampler;
};
