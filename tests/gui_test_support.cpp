/*
 * Starts one wxWidgets application before a test program's first test and shuts it down after the
 * last, and gives the tests helpers to drive and watch it. useTestApp stores two makers, which the
 * GoogleTest environment calls once in SetUp, so they must be set before the tests run. The window
 * helpers and waitFor all let events run through handlePendingEvents on the calling thread.
 * StateRecorder works beside them, sampling PlayState from its own thread into a list guarded by a
 * mutex.
 */
#include "gui_test_support.h"

#include "app/main_app.h"
#include "app/main_frame.h"
#include "app/message_reporter.h"
#include "app/player_options.h"
#include "base/play_state.h"
#include "fixture_builder.h"
#include "wait_until.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <gtk/gtk.h>

#include <gtest/gtest.h>

// A static inside a function is built on first use, so useTestApp can fill it from another source
// file's static initialiser, whatever order those run in.
static std::function<wxApp*()>& AppMaker()
{
    static std::function<wxApp*()> maker;
    return maker;
}

static std::function<std::vector<std::string>()>& ArgumentMaker()
{
    static std::function<std::vector<std::string>()> maker;
    return maker;
}

void useTestApp(std::function<wxApp*()> makeApp, std::function<std::vector<std::string>()> makeArguments)
{
    AppMaker() = std::move(makeApp);
    ArgumentMaker() = std::move(makeArguments);
}

namespace {

class BareApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

class ToolkitEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        arguments = {"gui-test"};
        if (ArgumentMaker())
            for (const std::string& a : ArgumentMaker()())
                arguments.push_back(a);
        // As main() does: the options are read first, the paths kept as bytes,
        // and the toolkit gets the program's name only (it would turn the
        // paths into text, and complain of those that are not).
        PlayerOptions options;
        std::string error;
        ASSERT_TRUE(parsePlayerOptions({arguments.begin() + 1, arguments.end()}, options, error)) << error;
        // The array ends in a null pointer, as C's argv does, and points into arguments[0]. All
        // three are members, so the storage outlasts SetUp while the toolkit runs.
        argv = {arguments[0].data(), nullptr};
        argc = 1;
        MainApp::SetArguments(options.paths);
        MainApp::SetFreshStart(options.fresh);
        MainApp::SetEnqueue(options.enqueue);
        // The toolkit owns the instance from here on, and wxEntryCleanup deletes it.
        wxApp::SetInstance(AppMaker() ? AppMaker()() : new BareApp);
        ASSERT_TRUE(wxEntryStart(argc, argv.data()));
        ASSERT_TRUE(wxTheApp->CallOnInit());
    }

    void TearDown() override
    {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }

private:
    std::vector<std::string> arguments;
    std::vector<char*> argv;
    int argc = 0;
};

::testing::Environment* const Toolkit = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace

void handlePendingEvents()
{
    wxTheApp->ProcessPendingEvents();
    wxYield();
}

bool waitFor(const std::function<bool()>& condition, int limitMs)
{
    return waitUntil(condition, std::chrono::milliseconds(limitMs), handlePendingEvents);
}

wxImage onScreen(wxWindow* window)
{
    const wxSize size = window->GetClientSize();
    const wxPoint at = window->ClientToScreen(wxPoint(0, 0));
    // The image starts out black, and is returned so when the capture fails.
    wxImage image(size.x, size.y);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), at.x, at.y, size.x, size.y);
    if (shot == nullptr)
        return image;
    const int stride = gdk_pixbuf_get_rowstride(shot);
    const int channels = gdk_pixbuf_get_n_channels(shot);
    const guchar* pixels = gdk_pixbuf_get_pixels(shot);
    for (int y = 0; y < size.y; ++y) {
        for (int x = 0; x < size.x; ++x) {
            // Rows are stepped by the stride because they may be padded: 10 pixels of 3 channels
            // fill 30 bytes, but the stride can be 32. A fourth channel, alpha, is skipped.
            const guchar* p = pixels + y * stride + x * channels;
            image.SetRGB(x, y, p[0], p[1], p[2]);
        }
    }
    g_object_unref(shot);
    return image;
}

MainFrame* openMainFrame()
{
    MainFrame* frame = new MainFrame(nullptr, wxID_ANY, "Chorlet", wxDefaultPosition, wxSize(620, 600),
                                     wxDEFAULT_FRAME_STYLE);
    frame->SetMinSize(wxSize(620, 600));
    frame->Show(true);
    handlePendingEvents();
    return frame;
}

void closeMainFrame(MainFrame* frame)
{
    // Deleted directly, so the destructor has finished before the remaining events are handled.
    delete frame;
    handlePendingEvents();
}

ErrorBoxRecorder::ErrorBoxRecorder()
{
    setErrorBoxHandler([this](const wxString& text) { texts.push_back(text); });
}

ErrorBoxRecorder::~ErrorBoxRecorder()
{
    // The handler captured this, so it must be gone before texts is.
    setErrorBoxHandler(nullptr);
}

StateRecorder::StateRecorder()
{
    // Stored before the thread starts, so it needs no lock and the sampler finds a first element
    // to compare with.
    seen.push_back(PlayState.load());
    sampler = std::thread([this] {
        int last = seen.front();
        while (running) {
            int state = PlayState.load();
            if (state != last) {
                last = state;
                std::lock_guard<std::mutex> lock(guard);
                seen.push_back(state);
            }
            // Spinning rather than sleeping: a state can last only as long as
            // the play thread takes to pause the device and free the player.
            std::this_thread::yield();
        }
    });
}

StateRecorder::~StateRecorder()
{
    running = false;
    // The thread uses guard and seen, so it must end before the members are destroyed; destroying
    // a joinable std::thread would also terminate the program.
    sampler.join();
}

std::vector<int> StateRecorder::states()
{
    std::lock_guard<std::mutex> lock(guard);
    return seen;
}

std::string writeBeatSong(const FixtureFolder& files, const std::string& name, int beats,
                          const std::string& title, const std::vector<std::string>& instruments)
{
    ImsEventBuilder events;
    for (size_t i = 0; i < instruments.size(); ++i)
        events.program(static_cast<int>(i), static_cast<int>(i));
    // Each beat takes 24 + 24 = 48 ticks, so 4 beats make 192.
    for (int beat = 0; beat < beats; ++beat)
        events.noteOn(0, 60, 100).wait(24).noteOff(0, 60).wait(24);
    ImsHeaderFields header;
    header.title = title;
    header.totalTicks = events.totalTicks();
    return files.writeSong(name, header, events.finish(), instruments);
}

// Idle, Stopping, Idle becomes Idle, Idle: neighbours left equal are not merged. A Stopping at the
// very end of the list is kept, as no Idle follows it yet.
std::vector<int> StateRecorder::statesWithoutFinalStops()
{
    std::vector<int> all = states();
    std::vector<int> kept;
    for (size_t i = 0; i < all.size(); ++i)
        if (!(all[i] == Stopping && i + 1 < all.size() && all[i + 1] == Idle))
            kept.push_back(all[i]);
    return kept;
}
