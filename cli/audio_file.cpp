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
#include <cstring>
#include <mutex>

namespace {

// libsndfile keeps the reason of a failed open, and the seed of the Ogg
// stream numbers, in globals of its own: files are opened one at a time.
std::mutex openMutex;

// What a WAV file can hold: its RIFF and data sizes are 32-bit, and the
// header with the INFO chunk of the tags comes on top of the samples.
constexpr int64_t WavLimitBytes = 0xFFFFFFFFll - (1 << 20);

std::string lowerExtension(const std::string& path)
{
    const std::string name = fileNameOf(path);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string ext = name.substr(dot + 1);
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

}  // namespace

bool audioKindFor(const std::string& path, bool raw, AudioKind& kind)
{
    if (raw) {
        kind = AudioKind::Raw;
        return true;
    }
    const std::string ext = lowerExtension(path);
    if (ext == "wav")
        kind = AudioKind::Wav;
    else if (ext == "flac")
        kind = AudioKind::Flac;
    else if (ext == "ogg")
        kind = AudioKind::Ogg;
    else
        return false;
    return true;
}

int sndfileFormat(AudioKind kind, int64_t frames)
{
    int format = 0;
    switch (kind) {
    case AudioKind::Wav:
        format = frames * FrameBytes > WavLimitBytes ? SF_FORMAT_RF64 | SF_FORMAT_PCM_16
                                                     : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        break;
    case AudioKind::Flac:
        format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        break;
    case AudioKind::Ogg:
        format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        break;
    case AudioKind::Raw:
        format = SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
        break;
    }
    return writable(format) ? format : 0;
}

AudioWriter::~AudioWriter()
{
    if (file)
        sf_close(file);
}

bool AudioWriter::open(int fd, AudioKind kind, int64_t frames, const AudioTags& tags, std::string& error)
{
    const int format = sndfileFormat(kind, frames);
    if (!format) {
        error = kind == AudioKind::Wav
                    ? _("longer than a WAV file can hold, and this libsndfile cannot write "
                        "RF64; write .flac instead")
                    : _("this libsndfile cannot write the format");
        return false;
    }
    descriptor = fd;
    SF_VIRTUAL_IO io{&AudioWriter::fileLength, &AudioWriter::seek, &AudioWriter::read,
                     &AudioWriter::writeBytes, &AudioWriter::tell};
    SF_INFO info{};
    info.samplerate = SampleRate;
    info.channels = 1;
    info.format = format;
    {
        std::lock_guard<std::mutex> lock(openMutex);
        file = sf_open_virtual(&io, SFM_WRITE, &info, this);
        if (!file) {
            error = writeError ? std::strerror(writeError) : sf_strerror(nullptr);
            return false;
        }
    }
    if (kind != AudioKind::Raw) {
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

bool AudioWriter::write(const int16_t* samples, int count)
{
    return file && sf_write_short(file, samples, count) == count && writeError == 0;
}

bool AudioWriter::close(std::string& error)
{
    if (!file) {
        error = _("the file was never opened");
        return false;
    }
    std::string reason;
    if (sf_error(file) != SF_ERR_NO_ERROR || writeError != 0)
        reason = failure();
    // libsndfile reports no failure of its own closing writes; the writes
    // themselves do.
    sf_close(file);
    file = nullptr;
    if (reason.empty() && writeError != 0)
        reason = failure();
    if (reason.empty())
        return true;
    error = reason;
    return false;
}

std::string AudioWriter::failure() const
{
    return writeError ? std::strerror(writeError) : sf_strerror(file);
}

int64_t AudioWriter::fileLength(void* self)
{
    struct stat info;
    return ::fstat(static_cast<AudioWriter*>(self)->descriptor, &info) == 0 ? info.st_size : -1;
}

int64_t AudioWriter::seek(int64_t offset, int whence, void* self)
{
    return ::lseek(static_cast<AudioWriter*>(self)->descriptor, offset, whence);
}

int64_t AudioWriter::read(void* into, int64_t count, void* self)
{
    auto* writer = static_cast<AudioWriter*>(self);
    int64_t done = 0;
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
    while (done < count) {
        const ssize_t put =
            ::write(writer->descriptor, static_cast<const char*>(from) + done, size_t(count - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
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
