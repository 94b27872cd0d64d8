// Audio files as chorlet-render writes them: the format each output asks
// for, RF64 where WAV's sizes end, the tags, and failed writes seen.

#include "cli/audio_file.h"
#include "fixture_builder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <filesystem>

#include <string>
#include <vector>

namespace {

// The largest sample count whose WAV file keeps its sizes below 4 GiB with
// room for the header and tags.
constexpr int64_t LastWavFrames = (0xFFFFFFFFll - (1 << 20)) / 2;

TEST(AudioFormats, FollowTheExtensionAndTheLength)
{
    struct Case {
        const char* path;
        bool raw;
        bool known;
        AudioKind kind;
    } cases[] = {
        {"a.wav", false, true, AudioKind::Wav},   {"a.WAV", false, true, AudioKind::Wav},
        {"a.Flac", false, true, AudioKind::Flac}, {"a.ogg", false, true, AudioKind::Ogg},
        {"a.MP3", false, true, AudioKind::Mp3},   {"a.opus", false, true, AudioKind::Opus},
        {"a.m4a", false, false, AudioKind::Wav},  {"wav", false, false, AudioKind::Wav},
        {"a.raw", false, false, AudioKind::Wav},  {"a.mp3", true, true, AudioKind::Raw},
    };
    for (const auto& c : cases) {
        AudioKind kind = AudioKind::Wav;
        EXPECT_EQ(audioKindFor(c.path, c.raw, kind), c.known) << c.path;
        if (c.known) {
            EXPECT_EQ(kind, c.kind) << c.path;
        }
    }
    EXPECT_EQ(sndfileFormat(AudioKind::Wav, LastWavFrames), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(sndfileFormat(AudioKind::Wav, LastWavFrames + 1), SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
    // 31 hours, the length a 736-byte song can claim.
    EXPECT_EQ(sndfileFormat(AudioKind::Wav, int64_t(22050) * 3600 * 31), SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
    EXPECT_EQ(sndfileFormat(AudioKind::Flac, int64_t(22050) * 3600 * 31), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    EXPECT_EQ(sndfileFormat(AudioKind::Mp3, 1), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    EXPECT_EQ(sndfileFormat(AudioKind::Opus, 1), SF_FORMAT_OGG | SF_FORMAT_OPUS);
}

TEST(AudioFormats, EachKindTakesTheRatesAndSettingsItsCodecHolds)
{
    struct Case {
        AudioKind kind;
        int rate;
        bool rateOk;
        double quality;
        bool qualityOk;
    } cases[] = {
        {AudioKind::Wav, 8000, true, 0, false},    {AudioKind::Flac, 192000, true, 5, false},
        {AudioKind::Raw, 11111, true, 0, false},   {AudioKind::Ogg, 96000, true, 10, true},
        {AudioKind::Ogg, 7999, true, 10.5, false}, {AudioKind::Mp3, 44100, true, 0, true},
        {AudioKind::Mp3, 11025, true, 9, true},    {AudioKind::Mp3, 96000, false, 9.5, false},
        {AudioKind::Mp3, 22051, false, -1, false}, {AudioKind::Opus, 48000, true, 256, true},
        {AudioKind::Opus, 24000, false, 6, true},  {AudioKind::Opus, 44100, false, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(audioExtension(c.kind)) + " " + std::to_string(c.rate));
        EXPECT_EQ(rateProblem(c.kind, c.rate).empty(), c.rateOk) << rateProblem(c.kind, c.rate);
        EXPECT_EQ(qualityProblem(c.kind, c.quality).empty(), c.qualityOk);
    }
    EXPECT_EQ(defaultRate(AudioKind::Opus), 48000);
    EXPECT_EQ(defaultRate(AudioKind::Mp3), 22050);
    EXPECT_TRUE(qualityProblem(AudioKind::Mp3, std::nan("")).size());
}

struct ReadBack {
    int format = 0;
    std::vector<int16_t> samples;
    std::string title, artist;
    bool hasTitle = false, hasArtist = false;
};

ReadBack readBack(const std::string& path)
{
    ReadBack back;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return back;
    back.format = info.format;
    back.samples.resize(size_t(info.frames));
    sf_read_short(file, back.samples.data(), info.frames);
    if (const char* title = sf_get_string(file, SF_STR_TITLE)) {
        back.hasTitle = true;
        back.title = title;
    }
    if (const char* artist = sf_get_string(file, SF_STR_ARTIST)) {
        back.hasArtist = true;
        back.artist = artist;
    }
    sf_close(file);
    return back;
}

// Writes the samples as kind, claiming frames for the length.
bool writeFile(const std::string& path, AudioKind kind, int64_t frames, const AudioTags& tags,
               const std::vector<int16_t>& samples, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    AudioWriter writer;
    const bool opened = writer.open(fd, {kind, defaultRate(kind), {}}, frames, tags, error);
    bool ok = opened && writer.write(samples.data(), int(samples.size()));
    if (opened)
        ok = writer.close(error) && ok;
    ::close(fd);
    return ok;
}

TEST(AudioWriter, WritesTheSamplesAndTheTagsEveryFormatCanHold)
{
    FixtureFolder folder;
    std::vector<int16_t> samples(4096);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t((i * 7919) % 20000 - 10000);
    const AudioTags tags{"별빛 행진 \xef\xbf\xbd", "코를렛 악단"};
    struct Case {
        const char* name;
        AudioKind kind;
        int64_t frames;
        int format;
        bool exact;
    } cases[] = {
        {"a.wav", AudioKind::Wav, int64_t(samples.size()), SF_FORMAT_WAV, true},
        // Only the claimed length decides: a few samples written as RF64.
        {"b.wav", AudioKind::Wav, LastWavFrames + 1, SF_FORMAT_RF64, true},
        {"c.flac", AudioKind::Flac, int64_t(samples.size()), SF_FORMAT_FLAC, true},
        {"d.ogg", AudioKind::Ogg, int64_t(samples.size()), SF_FORMAT_OGG, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        ASSERT_TRUE(writeFile(folder.path(c.name), c.kind, c.frames, tags, samples, error)) << error;
        const ReadBack back = readBack(folder.path(c.name));
        EXPECT_EQ(back.format & SF_FORMAT_TYPEMASK, c.format);
        EXPECT_EQ(back.samples.size(), samples.size());
        if (c.exact) {
            EXPECT_EQ(back.samples, samples);
        }
        EXPECT_EQ(back.title, tags.title);
        EXPECT_EQ(back.artist, tags.artist);

        // Empty texts are left out, not written empty.
        ASSERT_TRUE(writeFile(folder.path(c.name), c.kind, c.frames, {"", ""}, samples, error)) << error;
        const ReadBack bare = readBack(folder.path(c.name));
        EXPECT_FALSE(bare.hasTitle);
        EXPECT_FALSE(bare.hasArtist);
    }

    std::string error;
    ASSERT_TRUE(writeFile(folder.path("e.raw"), AudioKind::Raw, 4096, tags, samples, error)) << error;
    std::vector<uint8_t> raw(samples.size() * 2);
    FILE* in = std::fopen(folder.path("e.raw").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(std::fread(raw.data(), 1, raw.size() + 1, in), raw.size());
    std::fclose(in);
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(int16_t(raw[2 * i] | raw[2 * i + 1] << 8), samples[i]) << i;
}

// In a child process (libsndfile leaves codec state behind when an Ogg
// header cannot be written, and the limit must not bind the test itself):
// writes a second of samples to path opened with flags under a file size
// limit of limitBytes. The exit status is 0 when the failure was reported
// with the expected reason, 1 when the file was reported written, 2 for
// another reason.
int failingWrite(const std::string& path, int flags, rlim_t limitBytes, AudioKind kind, const char* reason)
{
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{limitBytes, limitBytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
        std::vector<int16_t> samples(512);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t((i * 7919) % 20000 - 10000);
        AudioWriter writer;
        std::string error;
        bool ok = writer.open(fd, {kind, defaultRate(kind), {}}, 22050, {"title", "artist"}, error);
        for (int block = 0; ok && block < 43; ++block)
            ok = writer.write(samples.data(), int(samples.size()));
        if (ok || error.empty())
            ok = writer.close(error) && ok;
        ::_exit(ok ? 1 : error == reason ? 0 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AudioWriter, AFileThatCannotBeWrittenIsNeverReportedWritten)
{
    FixtureFolder folder;
    const std::string readOnly = folder.writeBytes("read-only", {});
    for (AudioKind kind :
         {AudioKind::Wav, AudioKind::Flac, AudioKind::Ogg, AudioKind::Mp3, AudioKind::Opus, AudioKind::Raw}) {
        SCOPED_TRACE(int(kind));
        // Refused from the first byte on.
        EXPECT_EQ(failingWrite(readOnly, O_RDONLY, RLIM_INFINITY, kind, "Bad file descriptor"), 0);
        // The whole file, to learn its size.
        const std::string whole = folder.path("whole");
        ASSERT_EQ(failingWrite(whole, O_RDWR | O_CREAT | O_TRUNC, RLIM_INFINITY, kind, ""), 1);
        const rlim_t size = rlim_t(std::filesystem::file_size(whole));
        // Refused part of the way, as on a full disk; and refused only for
        // the last byte, which libsndfile writes as it closes the file (the
        // tags of a WAV, the last frames of FLAC and Vorbis).
        for (rlim_t limit : {size / 3, size - 1}) {
            const std::string path = folder.path("limited" + std::to_string(limit));
            EXPECT_EQ(failingWrite(path, O_RDWR | O_CREAT | O_TRUNC, limit, kind, "File too large"), 0)
                << limit << " of " << size;
        }
    }
}

}  // namespace
