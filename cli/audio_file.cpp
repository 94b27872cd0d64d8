/*
 * Maps an audio kind to its extension, rates, quality range and libsndfile format, and writes one
 * file through libsndfile's virtual I/O. AudioWriter passes itself as the user data, so each
 * callback works on its descriptor; writeBytes() keeps the first errno in writeError, which
 * write() and close() check beside libsndfile's own results. Calls go open(), write() as often as
 * needed, then close(). A writer destroyed without close() still ends the file, but reports no
 * failure.
 */
#include "cli/audio_file.h"

#include "base/text_marks.h"
#include "engine/block_renderer.h"
#include "engine/song_info.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// libsndfile keeps the reason of a failed open, and the seed of the Ogg
// stream numbers, in globals of its own: files are opened one at a time.
std::mutex openMutex;

// What a WAV file can hold: its RIFF and data sizes are 32-bit, and the
// header with the INFO chunk of the tags comes on top of the samples.
constexpr int64_t WavLimitBytes = 0xFFFFFFFFll - (1 << 20);

// Works on the file name alone, so a dot in a folder's name is not taken for an extension. A
// leading dot does not count either: ".wav" gives an empty string, "Song.FLAC" gives "flac".
std::string lowerExtension(const std::string& path)
{
    const std::string name = fileNameOf(path);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string ext = name.substr(dot + 1);
    // tolower is undefined for negative values other than EOF, so bytes above 127 go in as
    // unsigned char.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

bool writable(int format)
{
    SF_INFO info{};
    info.samplerate = SampleRate;
    info.channels = 1;
    info.format = format;
    return sf_format_check(&info) != 0;
}

struct KindName {
    AudioKind kind;
    const char* extension;
};
// Raw is listed for audioExtension(); audioKindNamed() passes over it, so raw is chosen by the
// flag and not by a name.
constexpr KindName KindNames[] = {{AudioKind::Wav, "wav"},   {AudioKind::Flac, "flac"},
                                  {AudioKind::Ogg, "ogg"},   {AudioKind::Mp3, "mp3"},
                                  {AudioKind::Opus, "opus"}, {AudioKind::Raw, "raw"}};

// The rates an MPEG audio stream can declare (MPEG-1, 2 and 2.5).
constexpr int MpegRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
constexpr int OpusRate = 48000;

// The ranges --quality takes, in the units of each encoder's own tool.
struct QualityRange {
    double least, most;
};
QualityRange qualityRange(AudioKind kind)
{
    switch (kind) {
    case AudioKind::Mp3:
        return {0, 9};
    case AudioKind::Ogg:
        return {0, 10};
    case AudioKind::Opus:
        return {6, 256};
    default:
        // An empty range, least above most: no value fits, so qualityProblem() refuses --quality
        // for these kinds.
        return {0, -1};
    }
}

// libsndfile's one knob for every codec, 0 (best) to 1: for LAME ten times it
// is the VBR level, for Vorbis one less it is the quality, and for Opus it
// runs the bitrate from 256 kbit/s per channel down to 6.
double compressionLevel(AudioKind kind, double quality)
{
    switch (kind) {
    case AudioKind::Mp3:
        return quality / 10;
    case AudioKind::Ogg:
        return 1 - quality / 10;
    // 96 kbit/s gives (96000 - 6000 + 0.5) / 250000 = 0.360002, so a level of 0.639998. Scaled
    // back that is 96000.5, cut to 96000; without the half, a rounding error could land just below
    // and lose one bit per second.
    case AudioKind::Opus:
        // Half a bit per second up, as libsndfile truncates the rate it works out.
        return 1 - (quality * 1000 - 6000 + 0.5) / 250000;
    default:
        return 0;
    }
}

}  // namespace

bool audioKindFor(const std::string& path, bool raw, AudioKind& kind)
{
    if (raw) {
        kind = AudioKind::Raw;
        return true;
    }
    const std::string ext = lowerExtension(path);
    return ext != "raw" && audioKindNamed(ext, kind);
}

bool audioKindNamed(const std::string& name, AudioKind& kind)
{
    for (const KindName& known : KindNames) {
        if (name == known.extension && known.kind != AudioKind::Raw) {
            kind = known.kind;
            return true;
        }
    }
    return false;
}

const char* audioExtension(AudioKind kind)
{
    for (const KindName& known : KindNames)
        if (known.kind == kind)
            return known.extension;
    return "";
}

bool isLossy(AudioKind kind)
{
    return kind == AudioKind::Ogg || kind == AudioKind::Mp3 || kind == AudioKind::Opus;
}

int defaultRate(AudioKind kind)
{
    return kind == AudioKind::Opus ? OpusRate : SampleRate;
}

std::string rateProblem(AudioKind kind, int rate)
{
    if (kind == AudioKind::Opus && rate != OpusRate)
        return translatedFormat(_("Opus files are always %d Hz, not %d"), OpusRate, rate);
    if (kind == AudioKind::Mp3 &&
        std::find(std::begin(MpegRates), std::end(MpegRates), rate) == std::end(MpegRates))
        return translatedFormat(
            _("MP3 holds 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000 Hz, "
              "not %d"),
            rate);
    // The other kinds take any rate here.
    return {};
}

// These pass through compressionLevel() just as given values do: 2 for MP3 becomes 0.2, 6 for
// Vorbis becomes 0.4.
double defaultQuality(AudioKind kind)
{
    switch (kind) {
    case AudioKind::Mp3:
        return 2;
    case AudioKind::Ogg:
        return 6;
    case AudioKind::Opus:
        return 96;
    default:
        return 0;
    }
}

std::string qualityProblem(AudioKind kind, double value)
{
    const QualityRange range = qualityRange(kind);
    if (std::isfinite(value) && value >= range.least && value <= range.most)
        return {};
    switch (kind) {
    case AudioKind::Mp3:
        return _("MP3 takes --quality 0 (best) to 9, as LAME's -V");
    case AudioKind::Ogg:
        return _("Ogg Vorbis takes --quality 0 to 10 (best), as oggenc's -q");
    case AudioKind::Opus:
        return _("Opus takes --quality 6 to 256, its bitrate in kbit/s as opusenc's --bitrate");
    default:
        return _("--quality applies to MP3, Ogg Vorbis and Opus files only");
    }
}

int sndfileFormat(AudioKind kind, int64_t frames)
{
    int format = 0;
    switch (kind) {
    case AudioKind::Wav:
        // The limit is 4294967295 - 1048576 = 4293918719 bytes: samples of exactly that size still
        // make a plain WAV, anything larger makes RF64.
        format = frames * FrameBytes > WavLimitBytes ? SF_FORMAT_RF64 | SF_FORMAT_PCM_16
                                                     : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        break;
    case AudioKind::Flac:
        format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        break;
    case AudioKind::Ogg:
        format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        break;
    case AudioKind::Mp3:
        format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        break;
    case AudioKind::Opus:
        format = SF_FORMAT_OGG | SF_FORMAT_OPUS;
        break;
    case AudioKind::Raw:
        // A raw file has no header to state its byte order, so it is fixed here.
        format = SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
        break;
    }
    return writable(format) ? format : 0;
}

AudioWriter::~AudioWriter()
{
    // sf_close may still write through the descriptor, so the caller must keep fd open until
    // close() has run or this object is gone.
    if (file)
        sf_close(file);
}

bool AudioWriter::open(int fd, const AudioFormat& audio, int64_t frames, const AudioTags& tags,
                       std::string& error)
{
    const AudioKind kind = audio.kind;
    lossy = isLossy(kind);
    const int format = sndfileFormat(kind, frames);
    if (!format) {
        error = kind == AudioKind::Wav
                    ? _("longer than a WAV file can hold, and this libsndfile cannot write "
                        "RF64; write .flac instead")
                    : _("this libsndfile cannot write the format");
        return false;
    }
    // Set before sf_open_virtual, which may already run the callbacks, and they need the
    // descriptor.
    descriptor = fd;
    SF_VIRTUAL_IO io{&AudioWriter::fileLength, &AudioWriter::seek, &AudioWriter::read,
                     &AudioWriter::writeBytes, &AudioWriter::tell};
    SF_INFO info{};
    info.samplerate = audio.rate;
    info.channels = 1;
    info.format = format;
    {
        // The lock also covers sf_strerror(nullptr), which reads the global error that another
        // thread's open could overwrite.
        std::lock_guard<std::mutex> lock(openMutex);
        file = sf_open_virtual(&io, SFM_WRITE, &info, this);
        if (!file) {
            error = writeError ? std::strerror(writeError) : sf_strerror(nullptr);
            return false;
        }
    }
    // From here on a false return leaves file open; close() or the destructor ends it.
    if (!setQuality(audio, error))
        return false;
    // Samples that a rate change or a gain carries past full scale stay at
    // full scale instead of wrapping round.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (kind != AudioKind::Raw && kind != AudioKind::Mp3) {
        const std::pair<int, const std::string*> strings[] = {{SF_STR_TITLE, &tags.title},
                                                              {SF_STR_ARTIST, &tags.artist}};
        for (const auto& [type, text] : strings) {
            if (!text->empty() && sf_set_string(file, type, text->c_str()) != 0) {
                error = translatedFormat(_("the tags were refused: %s"), sf_strerror(file));
                return false;
            }
        }
    }
    return true;
}

bool AudioWriter::setQuality(const AudioFormat& format, std::string& error)
{
    if (!isLossy(format.kind))
        return true;
    double level = compressionLevel(format.kind, format.quality.given ? format.quality.value
                                                                      : defaultQuality(format.kind));
    if (!sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level)) {
        error = translatedFormat(_("the encoder refused its setting: %s"), sf_strerror(file));
        return false;
    }
    return true;
}

bool AudioWriter::write(const int16_t* samples, int count)
{
    // writeError outlives the call that set it, so after one failed write every later call reports
    // failure too, even when libsndfile only buffers the samples.
    return file && sf_write_short(file, samples, count) == count && writeError == 0;
}

bool AudioWriter::write(const float* samples, int count)
{
    if (!file)
        return false;
    // Here the clipping switched on in open() applies, as libsndfile turns the floats into 16-bit
    // integers.
    if (!lossy)
        return sf_write_float(file, samples, count) == count && writeError == 0;
    // The encoders take what lies past full scale as it is (LAME not at
    // all), where a 16-bit file holds full scale: clip as that would.
    constexpr int Chunk = 1024;
    // The caller's samples are const, so the clipped ones go through a stack buffer: 2500 samples
    // leave as 1024, 1024 and 452.
    float clipped[Chunk];
    for (int done = 0; done < count;) {
        const int part = std::min(Chunk, count - done);
        for (int i = 0; i < part; ++i)
            clipped[i] = std::clamp(samples[done + i], -1.0f, 1.0f);
        if (sf_write_float(file, clipped, part) != part || writeError != 0)
            return false;
        done += part;
    }
    return true;
}

bool AudioWriter::close(std::string& error)
{
    if (!file) {
        error = _("the file was never opened");
        return false;
    }
    std::string reason;
    // The reason is taken before sf_close frees the handle, as failure() may ask libsndfile for
    // its text through file.
    if (sf_error(file) != SF_ERR_NO_ERROR || writeError != 0)
        reason = failure();
    // libsndfile reports no failure of its own closing writes; the writes
    // themselves do.
    sf_close(file);
    file = nullptr;
    // Only writeError can bring news after sf_close, so failure() takes its strerror branch here
    // and does not use the null file.
    if (reason.empty() && writeError != 0)
        reason = failure();
    if (reason.empty())
        return true;
    error = reason;
    return false;
}

// The system's own reason, such as a full disk, goes before libsndfile's text.
std::string AudioWriter::failure() const
{
    return writeError ? std::strerror(writeError) : sf_strerror(file);
}

int64_t AudioWriter::fileLength(void* self)
{
    struct stat info;
    return ::fstat(static_cast<AudioWriter*>(self)->descriptor, &info) == 0 ? info.st_size : -1;
}

// whence goes straight on to lseek, as libsndfile uses the same SEEK_SET, SEEK_CUR and SEEK_END.
int64_t AudioWriter::seek(int64_t offset, int whence, void* self)
{
    return ::lseek(static_cast<AudioWriter*>(self)->descriptor, offset, whence);
}

int64_t AudioWriter::read(void* into, int64_t count, void* self)
{
    auto* writer = static_cast<AudioWriter*>(self);
    int64_t done = 0;
    // read may return fewer bytes than asked, so it is repeated until count is reached. End of
    // file or an error stops the loop, and the bytes so far are returned; a read error leaves
    // writeError alone.
    while (done < count) {
        const ssize_t got = ::read(writer->descriptor, static_cast<char*>(into) + done, size_t(count - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

int64_t AudioWriter::writeBytes(const void* from, int64_t count, void* self)
{
    auto* writer = static_cast<AudioWriter*>(self);
    int64_t done = 0;
    // One call may take only part: if 1000 of 4096 bytes go out, the next turn sends the other
    // 3096 from offset 1000. A call interrupted by a signal is repeated.
    while (done < count) {
        const ssize_t put =
            ::write(writer->descriptor, static_cast<const char*>(from) + done, size_t(count - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            // The first failure is kept, as later ones may only follow from it. A write that
            // returns 0 sets no errno, so ENOSPC stands in and keeps writeError from staying 0.
            if (writer->writeError == 0)
                writer->writeError = put < 0 ? errno : ENOSPC;
            break;
        }
        done += put;
    }
    return done;
}

int64_t AudioWriter::tell(void* self)
{
    return ::lseek(static_cast<AudioWriter*>(self)->descriptor, 0, SEEK_CUR);
}
