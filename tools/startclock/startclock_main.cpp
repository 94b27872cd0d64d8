// chorlet-startclock: starts the player's window as the program does, with
// the given files and folders on its command line, and measures what a user
// waits for: the time from the process's start to the window's first paint,
// to the last playlist row, the longest the window stopped answering while
// the rows came in (a 10 ms timer's longest gap), and the peak resident
// memory. Then it closes the window.
//
// Usage: chorlet-startclock PATH...
//        chorlet-startclock --make-songs FOLDER COUNT [LYRICS_MB]
//   --make-songs writes COUNT short songs, each with its lyrics beside it;
//   LYRICS_MB makes every lyrics file that large (sparse: no disk is used).

#include "app/main_app.h"
#include "app/main_frame.h"
#include "tools/writers/ims_writer.h"
#include "tools/writers/iss_writer.h"
#include "tools/writers/save_file.h"

#include <wx/listctrl.h>
#include <wx/timer.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// When the process started, on the steady clock: its age read from /proc.
Clock::time_point processStart()
{
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Field 22, after the command in parentheses: start time in clock ticks since boot.
    const size_t close = text.rfind(')');
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        fields.push_back(text.substr(at, end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    const double startTicks = std::stod(fields.at(19));
    std::ifstream uptimeFile("/proc/uptime");
    double uptime = 0;
    uptimeFile >> uptime;
    const double age = uptime - startTicks / static_cast<double>(sysconf(_SC_CLK_TCK));
    return Clock::now() - std::chrono::microseconds(static_cast<int64_t>(age * 1e6));
}

long peakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

double msSince(Clock::time_point start, Clock::time_point at)
{
    return std::chrono::duration<double, std::milli>(at - start).count();
}

class ClockedApp : public MainApp {
public:
    bool OnInit() override
    {
        start = processStart();
        if (!MainApp::OnInit())
            return false;
        frame = dynamic_cast<MainFrame*>(GetTopWindow());
        frame->listCtrl->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
            if (firstPaint == Clock::time_point())
                firstPaint = Clock::now();
            event.Skip();
        });
        ticker.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        lastTick = Clock::now();
        ticker.Start(10);
        return true;
    }

    void Tick()
    {
        const Clock::time_point now = Clock::now();
        if (firstPaint != Clock::time_point())
            longestGap = std::max(longestGap, msSince(lastTick, now));
        lastTick = now;
        if (firstPaint == Clock::time_point() || frame->ReadingRows())
            return;
        ticker.Stop();
        std::printf("first paint: %.0f ms\n", msSince(start, firstPaint));
        std::printf("last row: %.0f ms (%d rows)\n", msSince(start, now), frame->listCtrl->GetItemCount());
        std::printf("longest stall while listing: %.0f ms\n", longestGap);
        std::printf("peak resident: %ld MB\n", peakResidentKb() / 1024);
        std::fflush(stdout);
        _exit(0);
    }

private:
    Clock::time_point start;
    Clock::time_point firstPaint;
    Clock::time_point lastTick;
    double longestGap = 0;
    MainFrame* frame = nullptr;
    wxTimer ticker;
};

int makeSongs(const std::string& folder, int count, long lyricsMb)
{
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        char stem[32];
        std::snprintf(stem, sizeof stem, "song%05d", i);
        const std::string base = folder + "/" + stem;
        ImsHeaderFields header;
        header.title = stem;
        ImsEventBuilder events;
        for (int beat = 0; beat < 64; ++beat)
            events.noteOn(0, 60 + beat % 12, 100).wait(24).noteOff(0, 60 + beat % 12).wait(24);
        if (!saveFile(base + ".ims", writeIms(header, events.finish(), {"PIANO1"})))
            return 1;
        IssContent lyrics;
        lyrics.singer = "Singer";
        lyrics.lines = {"la la"};
        lyrics.cues = {{0, 0}};
        if (!saveFile(base + ".iss", writeIss(lyrics)))
            return 1;
        if (lyricsMb > 0 && truncate((base + ".iss").c_str(), lyricsMb << 20) != 0)
            return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::string(argv[1]) == "--make-songs")
        return makeSongs(argv[2], std::atoi(argv[3]), argc > 4 ? std::atol(argv[4]) : 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: chorlet-startclock PATH... | --make-songs FOLDER COUNT [LYRICS_MB]\n");
        return 2;
    }
    // Its own window: a player already running must not take the songs.
    unsetenv("XDG_RUNTIME_DIR");
    MainApp::SetArguments(std::vector<std::string>(argv + 1, argv + argc));
    // Listed only: the time measured is the listing's, not a song's start.
    MainApp::SetEnqueue(true);
    wxApp::SetInstance(new ClockedApp);
    return wxEntry(argc, argv);
}
