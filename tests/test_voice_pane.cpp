// The voice pane in the window: closed, the window looks as it always did;
// open, it shows the instruments and notes of the block heard, and a click on
// a row mutes that voice in what the sound device is handed.
#include "app/main_frame.h"
#include "app/voice_pane.h"
#include "base/play_state.h"
#include "driver/adlib_driver.h"
#include "driver/voice_set.h"
#include "engine/block_renderer.h"
#include "engine/song_player.h"
#include "fixture_builder.h"
#include "gui_test_support.h"
#include "process_values.h"

#include <wx/event.h>
#include <wx/image.h>

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const int64_t Second = SampleRate;

std::array<int, 28> organ(int level)
{
    OperatorSpec modulator{.mult = 2, .attack = 15, .sustaining = 1, .release = 6, .level = level};
    OperatorSpec carrier{.mult = 1, .attack = 15, .sustaining = 1, .release = 6, .level = level};
    return timbreValues(modulator, carrier);
}

// Voice 1 plays PIANO1 and voice 2 BASS, held from the start to the end
// (about 4 s); in percussive mode the bass drum strikes with SNAP on every
// beat. Halfway the piano moves from C-4 to G-4.
std::string writeHeldSong(const FixtureFolder& files, const std::string& name, bool percussive)
{
    files.writeBank(name + ".bnk", {{"PIANO1", organ(10)}, {"BASS", organ(14)}, {"SNAP", organ(4)}});
    ImsEventBuilder events;
    events.program(0, 0).program(1, 1).noteOn(0, 60, 110).noteOn(1, 36, 110);
    if (percussive)
        events.program(6, 2);
    for (int beat = 0; beat < 8; ++beat) {
        if (beat == 4)
            events.noteOff(0, 60).noteOn(0, 67, 110);
        if (percussive)
            events.noteOn(6, 40, 120);
        events.wait(24);
        if (percussive)
            events.noteOff(6, 40);
        events.wait(24);
    }
    events.noteOff(0, 67).noteOff(1, 36);
    ImsHeaderFields header;
    header.soundMode = percussive ? 1 : 0;
    return files.writeSong(name + ".ims", header, events.finish(), {"PIANO1", "BASS", "SNAP"});
}

bool pressKey(MainFrame* frame, int key)
{
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.SetEventObject(frame);
    return frame->ProcessWindowEvent(event) && !event.GetSkipped();
}

void click(VoicePane* pane, int voice, bool control)
{
    const wxRect row = pane->RowRect(voice);
    wxMouseEvent event(wxEVT_LEFT_DOWN);
    event.SetPosition(wxPoint(row.x + row.width / 2, row.y + row.height / 2));
    event.SetLeftDown(true);
    event.SetControlDown(control);
    event.SetEventObject(pane);
    pane->ProcessWindowEvent(event);
}

// Pixels of a colour in a part of the image, give or take a little.
int pixelsLike(const wxImage& image, const wxRect& area, unsigned char r, unsigned char g, unsigned char b)
{
    int count = 0;
    for (int y = area.y; y < area.GetBottom() && y < image.GetHeight(); ++y)
        for (int x = area.x; x < area.GetRight() && x < image.GetWidth(); ++x)
            if (std::abs(image.GetRed(x, y) - r) < 12 && std::abs(image.GetGreen(x, y) - g) < 12 &&
                std::abs(image.GetBlue(x, y) - b) < 12)
                ++count;
    return count;
}

bool sameImage(const wxImage& a, const wxImage& b)
{
    return a.GetSize() == b.GetSize() &&
           std::memcmp(a.GetData(), b.GetData(), size_t(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

// The mutes of one test, put back however it ends.
struct KeptMutes {
    ~KeptMutes()
    {
        ProcessPlay.muteMask = 0;
        ProcessPlay.watchVoices = false;
    }
};

// Where every control of the window's main panel lies.
std::vector<wxRect> layoutOf(MainFrame* frame)
{
    std::vector<wxRect> rects;
    for (wxWindow* child : frame->voicePane->GetParent()->GetChildren())
        if (child->IsShown())
            rects.push_back(child->GetRect());
    return rects;
}

// The window's controls as the display shows them, each apart. The panel's
// bare background between them is GTK's themed colour, which follows the
// window's focus, not the player.
std::vector<wxImage> controlsOnScreen(MainFrame* frame)
{
    std::vector<wxImage> shots;
    for (wxWindow* child : frame->voicePane->GetParent()->GetChildren())
        if (child->IsShown())
            shots.push_back(onScreen(child));
    return shots;
}

bool sameImages(const std::vector<wxImage>& a, const std::vector<wxImage>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameImage(a[i], b[i]))
            return false;
    return true;
}

TEST(VoicePane, ClosedLeavesTheWindowAsItWasAndVTogglesIt)
{
    KeptProcessValues kept;
    KeptMutes mutes;
    MainFrame* frame = openMainFrame();
    std::vector<wxImage> before = controlsOnScreen(frame);
    waitFor([&] {
        const std::vector<wxImage> now = controlsOnScreen(frame);
        const bool settled = sameImages(now, before);
        before = now;
        return settled;
    });
    const std::vector<wxRect> layout = layoutOf(frame);
    EXPECT_FALSE(frame->VoicePaneShown());
    EXPECT_FALSE(ProcessPlay.watchVoices.load());

    ASSERT_TRUE(pressKey(frame, 'V'));
    EXPECT_TRUE(frame->VoicePaneShown());
    EXPECT_TRUE(ProcessPlay.watchVoices.load());
    EXPECT_GT(frame->voicePane->GetSize().y, 60);
    EXPECT_NE(layoutOf(frame), layout);
    EXPECT_TRUE(waitFor([&] { return !sameImages(controlsOnScreen(frame), before); }));

    ASSERT_TRUE(pressKey(frame, 'V'));
    EXPECT_FALSE(frame->VoicePaneShown());
    EXPECT_FALSE(ProcessPlay.watchVoices.load());
    EXPECT_EQ(layoutOf(frame), layout);
    EXPECT_TRUE(waitFor([&] { return sameImages(controlsOnScreen(frame), before); }));
    closeMainFrame(frame);
}

TEST(VoicePane, ShowsTheInstrumentsAndNotesHeardAtASampleAndMarksAMute)
{
    KeptProcessValues kept;
    KeptMutes mutes;
    FixtureFolder files;
    const std::string song = writeHeldSong(files, "held", true);
    RepeatMode = NoRepeat;
    CurrentItem = -1;
    MainFrame* frame = openMainFrame();
    frame->ShowVoicePane(true);
    frame->AddSong(song);
    frame->PlayItem(0);
    VoicePane* pane = frame->voicePane;
    ASSERT_TRUE(waitFor([&] { return frame->SeekTo(Second) == SeekOutcome::Moved; }));
    // At 1 s: the piano's C-4, the bass's C-2, the bass drum's stroke.
    struct Row {
        int voice;
        std::string text;
    } rows[] = {{0, "1  PIANO1  C-4"}, {1, "2  BASS  C-2"}, {6, "7 bd  SNAP  bass drum"}, {2, "3  -  "}};
    for (const Row& row : rows)
        EXPECT_EQ(pane->RowText(row.voice).ToStdString(), row.text);
    // Past the middle the piano plays G-4.
    ASSERT_EQ(frame->SeekTo(2 * Second + Second / 4), SeekOutcome::Moved);
    EXPECT_EQ(pane->RowText(0).ToStdString(), "1  PIANO1  G-4");

    // On screen: the sounding voices have their bars, a silent voice none.
    const wxColour bar("#1E8C3A");
    const auto barsOf = [&](int voice) {
        return pixelsLike(onScreen(pane), pane->RowRect(voice), bar.Red(), bar.Green(), bar.Blue());
    };
    EXPECT_TRUE(waitFor([&] { return barsOf(0) > 10 && barsOf(1) > 10; }));
    EXPECT_EQ(barsOf(2), 0);
    // A click mutes the row: its mute mark lights up, and the mask follows.
    const wxColour mute("#C0392B");
    EXPECT_EQ(pixelsLike(onScreen(pane), pane->RowRect(1), mute.Red(), mute.Green(), mute.Blue()), 0);
    click(pane, 1, false);
    EXPECT_TRUE(pane->Muted().contains(1));
    EXPECT_EQ(ProcessPlay.muteMask.load(), 1u << 1);
    EXPECT_TRUE(waitFor([&] {
        return pixelsLike(onScreen(pane), pane->RowRect(1), mute.Red(), mute.Green(), mute.Blue()) > 20;
    }));
    // Ctrl+click solos; S on the focused row too; C clears them all.
    click(pane, 6, true);
    EXPECT_EQ(ProcessPlay.muteMask.load(), muteMaskFor(VoiceSet().with(1), VoiceSet().with(6)));
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_UP;
    pane->ProcessWindowEvent(key);
    key.m_keyCode = 'S';
    pane->ProcessWindowEvent(key);
    EXPECT_TRUE(pane->Soloed().contains(5));
    key.m_keyCode = 'C';
    pane->ProcessWindowEvent(key);
    EXPECT_EQ(ProcessPlay.muteMask.load(), 0u);
    EXPECT_TRUE(pane->Muted().empty() && pane->Soloed().empty());
    closeMainFrame(frame);
}

std::vector<int16_t> readSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The song as the device is handed it from its start, with mask.
std::vector<int16_t> engineSamples(const std::string& song, uint32_t mask)
{
    BlockRing ring;
    PlayControl control{Playing, NoRepeat};
    control.muteMask = mask;
    AdlibDriver driver;
    SongPlayer player(ring, control, driver);
    EXPECT_TRUE(player.load(song.substr(0, song.size() - 3) + "bnk", song, "", nullptr));
    EXPECT_TRUE(player.startRendering());
    std::vector<int16_t> samples;
    for (;;) {
        const CallbackBlock block = pullBlock(ring, player.playing(), BlockBytes);
        if (!block.samples)
            break;
        samples.insert(samples.end(), block.samples, block.samples + BlockFrames);
        if (block.last)
            break;
    }
    return samples;
}

TEST(VoicePane, AClickMutesThatVoiceInTheDeviceStreamFromTheNextBlockOn)
{
    KeptProcessValues kept;
    KeptMutes mutes;
    FixtureFolder files;
    const std::string song = writeHeldSong(files, "click", false);
    const std::vector<int16_t> mix = engineSamples(song, 0);
    const std::vector<int16_t> muted = engineSamples(song, 1u << 1);
    ASSERT_EQ(mix.size(), muted.size());
    ASSERT_NE(mix, muted);

    // SDL's disk driver writes every buffer it hands to the callback, and
    // silence while the device is paused, at the device's pace.
    const std::string stream = files.path("device.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", stream.c_str(), 1);
    MixVolume = SDL_MIX_MAXVOLUME;
    RepeatMode = NoRepeat;
    CurrentItem = -1;
    MainFrame* frame = openMainFrame();
    frame->ShowVoicePane(true);
    frame->AddSong(song);
    frame->PlayItem(0);
    ASSERT_TRUE(waitFor([&] { return frame->HeardPosition() >= Second; }));
    click(frame->voicePane, 1, false);
    EXPECT_TRUE(waitFor([] { return PlayState == Idle; }));
    closeMainFrame(frame);
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    // The stream: paused silence, the mix up to a block boundary, paused
    // silence while the blocks were rendered again, then the song without
    // voice 2 from that very sample on.
    const std::vector<int16_t> heard = readSamples(stream);
    const auto sounding = [](const int16_t* block) {
        return std::any_of(block, block + BlockFrames, [](int16_t s) { return s != 0; });
    };
    size_t at = 0;
    while (at + BlockFrames <= heard.size() && !sounding(&heard[at]))
        at += BlockFrames;
    size_t k = 0;
    while (k + BlockFrames <= mix.size() && at + BlockFrames <= heard.size() &&
           std::equal(mix.begin() + long(k), mix.begin() + long(k + BlockFrames), heard.begin() + long(at))) {
        k += BlockFrames;
        at += BlockFrames;
    }
    EXPECT_GE(k, size_t(Second)) << "the mute came before the click";
    ASSERT_LT(k, mix.size()) << "the mute was never heard";
    while (at + BlockFrames <= heard.size() && !sounding(&heard[at]))
        at += BlockFrames;
    ASSERT_GE(heard.size(), at + (muted.size() - k));
    EXPECT_TRUE(std::equal(muted.begin() + long(k), muted.end(), heard.begin() + long(at)))
        << "after the click the stream is the song without voice 2";
    // The mute is kept for the next song, not given up with this one.
    EXPECT_EQ(ProcessPlay.muteMask.load(), 1u << 1);
}

}  // namespace
