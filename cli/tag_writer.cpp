/*
 * Puts titles, lyrics and loudness into finished audio files by letting TagLib edit them through
 * an open descriptor. writeTags turns away kinds without tags, wraps the descriptor in a
 * DescriptorStream and opens the TagLib class for the kind. MP3 goes through setId3Tags, the FLAC
 * and Ogg kinds through setXiphTags, and both format ReplayGain values with the same helpers.
 * TagLib then saves through the stream, which moves the rest of the file when the tags change
 * size. Success needs both a save that reports true and a stream that has recorded no failure.
 */
#include "cli/tag_writer.h"

#include "base/text_marks.h"
#include "cli/lyric_sheet.h"
#include "cli/safe_text.h"
#include "engine/block_renderer.h"

#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tiostream.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// TagLib's file stream closes the descriptor it is given and drops the
// outcome of its writes; this one leaves the descriptor open and remembers
// the first write that failed, so that a full disk is never taken for a
// tagged file.
class DescriptorStream : public TagLib::IOStream {
public:
    // The descriptor is borrowed: nothing here closes it, and it must stay open as long as the
    // stream is used.
    explicit DescriptorStream(int fd) : descriptor(fd) {}

    int failure() const { return writeError; }

    TagLib::FileName name() const override { return ""; }
    bool readOnly() const override { return false; }
    bool isOpen() const override { return true; }

    TagLib::ByteVector readBlock(unsigned long length) override
    {
        // The length is cut to what is left of the file, so a large request allocates no more than
        // can be read: at 90 of 100 bytes, asking for 1024 gives 10.
        TagLib::ByteVector block(static_cast<unsigned int>(std::min<unsigned long>(length, remaining())), 0);
        const long got = readAt(position, block.data(), block.size());
        block.resize(static_cast<unsigned int>(std::max(got, 0l)));
        position += block.size();
        return block;
    }

    void writeBlock(const TagLib::ByteVector& data) override
    {
        writeAt(position, data.data(), data.size());
        position += data.size();
    }

    // Replaces the bytes from start to start + replace with data, moving the tail of the file
    // first. With 100 bytes, start 4, replace 2 and 10 new bytes, grow is 8: bytes 6 to 99 move to
    // 14 to 107, then the data fills 4 to 13.
    void insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace) override
    {
        const long end = length();
        const long grow = long(data.size()) - long(replace);
        if (grow > 0) {
            // Moves the rest of the file up, from its end down, so that
            // nothing is overwritten before it is copied.
            const long from = long(start + replace);
            for (long top = end; top > from && writeError == 0;) {
                const long part = std::min<long>(Chunk, top - from);
                top -= part;
                if (readAt(top, buffer.data(), part) != part) {
                    fail(EIO);
                    break;
                }
                writeAt(top + grow, buffer.data(), part);
            }
        } else if (grow < 0) {
            // The new data is shorter, so the surplus behind it is cut out: start 4, replace 10
            // and 2 new bytes remove 8 bytes from 6 on.
            removeBlock(start + data.size(), static_cast<unsigned long>(-grow));
        }
        writeAt(long(start), data.data(), data.size());
        position = long(start + data.size());
    }

    // Closes the gap by copying the tail down from its front, the reverse of insert: each chunk
    // lands below where it was read, so no unread byte is overwritten. The file is then cut by the
    // removed length.
    void removeBlock(unsigned long start, unsigned long length) override
    {
        const long end = this->length();
        for (long at = long(start + length); at < end && writeError == 0;) {
            const long part = std::min<long>(Chunk, end - at);
            if (readAt(at, buffer.data(), part) != part) {
                fail(EIO);
                break;
            }
            writeAt(at - long(length), buffer.data(), part);
            at += part;
        }
        truncate(end - long(length));
    }

    void seek(long offset, Position from) override
    {
        position = from == Beginning ? offset : from == Current ? position + offset : length() + offset;
    }
    long tell() const override { return position; }
    long length() override
    {
        struct stat info;
        return ::fstat(descriptor, &info) == 0 ? long(info.st_size) : 0;
    }
    void truncate(long length) override
    {
        if (::ftruncate(descriptor, length) != 0)
            fail(errno);
    }

private:
    static constexpr long Chunk = 1 << 16;

    unsigned long remaining()
    {
        const long left = length() - position;
        return left > 0 ? static_cast<unsigned long>(left) : 0;
    }

    // Reads at an absolute place until count bytes are in, the file ends or a read fails. The
    // result is what was read, so insert and removeBlock take anything below count as a failure.
    long readAt(long at, char* into, long count)
    {
        long done = 0;
        while (done < count) {
            const ssize_t got = ::pread(descriptor, into + done, size_t(count - done), at + done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += got;
        }
        return done;
    }

    // pwrite may take only part of the data, so it is repeated from where it stopped. After the
    // first failure the loop no longer runs, which makes later writes do nothing and leaves
    // failure() to tell.
    void writeAt(long at, const char* from, long count)
    {
        long done = 0;
        while (done < count && writeError == 0) {
            const ssize_t put = ::pwrite(descriptor, from + done, size_t(count - done), at + done);
            if (put < 0 && errno == EINTR)
                continue;
            // A write that takes nothing is recorded as a full disk; without that the loop would
            // not end.
            if (put <= 0)
                fail(put < 0 ? errno : ENOSPC);
            else
                done += put;
        }
    }

    void fail(int error)
    {
        if (writeError == 0)
            writeError = error;
    }

    int descriptor;
    // The stream's own offset; pread and pwrite leave the descriptor's untouched.
    long position = 0;
    int writeError = 0;
    std::vector<char> buffer = std::vector<char>(Chunk);
};

TagLib::String utf8(const std::string& text)
{
    return TagLib::String(text, TagLib::String::UTF8);
}

// Decibels and peaks as ReplayGain 2.0 writes them: "-7.03 dB", "0.988553".
std::string gainText(const Loudness& loudness)
{
    return fixedText(replayGain(loudness), 2) + " dB";
}

std::string peakText(const Loudness& loudness)
{
    return fixedText(loudness.truePeak, 6);
}

// The plain lines of the lyrics in the order they are sung.
std::string plainLines(const LyricSheet& sheet)
{
    std::string lines;
    for (const LyricChange& change : sheet.changes) {
        // Changes with no visible text are left out, and line breaks go only between lines, so the
        // result has no blank lines from pauses and no break at its end.
        const std::string text = visibleText(change.text);
        if (!text.empty())
            lines += (lines.empty() ? "" : "\n") + text;
    }
    return lines;
}

void setXiphTags(TagLib::Ogg::XiphComment& comment, AudioKind kind, const FileTags& tags)
{
    // addField replaces a field of the same name by default, so tagging again leaves one LYRICS,
    // and the title written earlier stays.
    if (tags.lyrics)
        comment.addField("LYRICS", utf8(lrcLyrics(*tags.lyrics)));
    const std::pair<const char*, const std::optional<Loudness>*> scopes[] = {{"TRACK", &tags.track},
                                                                             {"ALBUM", &tags.album}};
    for (const auto& [scope, loudness] : scopes) {
        if (!*loudness)
            continue;
        // Opus has gains of its own, to -23 LUFS in 1/256 dB, and no
        // ReplayGain: a player would apply both.
        if (kind == AudioKind::Opus) {
            comment.addField(std::string("R128_") + scope + "_GAIN", std::to_string(r128Gain(**loudness)));
        } else {
            comment.addField(std::string("REPLAYGAIN_") + scope + "_GAIN", gainText(**loudness));
            comment.addField(std::string("REPLAYGAIN_") + scope + "_PEAK", peakText(**loudness));
        }
    }
}

// ID3v2.3 with UTF-16 texts: what players, car stereos and file managers read
// most widely (many never learned 2.4 or its UTF-8).
constexpr auto TextEncoding = TagLib::String::UTF16;

void setText(TagLib::ID3v2::Tag& tag, const char* id, const std::string& text)
{
    // Removed before the check for an empty text, so an empty title clears the old frame rather
    // than leaving it.
    tag.removeFrames(id);
    if (text.empty())
        return;
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TextEncoding);
    frame->setText(utf8(text));
    tag.addFrame(frame);
}

void setUserText(TagLib::ID3v2::Tag& tag, const std::string& description, const std::string& value)
{
    // User texts share the TXXX id, so removal goes by description; removing by id would drop the
    // other gains and peaks too.
    if (auto* old = TagLib::ID3v2::UserTextIdentificationFrame::find(&tag, description))
        tag.removeFrame(old);
    tag.addFrame(new TagLib::ID3v2::UserTextIdentificationFrame(description, utf8(value), TextEncoding));
}

void setId3Tags(TagLib::ID3v2::Tag& tag, const FileTags& tags)
{
    if (tags.texts) {
        setText(tag, "TIT2", tags.texts->title);
        setText(tag, "TPE1", tags.texts->artist);
    }
    if (tags.lyrics) {
        // The language of the lyrics these songs carry: Korean.
        const TagLib::ByteVector language("kor", 3);
        // Old lyric frames go first, because ID3v2 allows several and a second run would otherwise
        // add another.
        tag.removeFrames("SYLT");
        auto* synced = new TagLib::ID3v2::SynchronizedLyricsFrame(TextEncoding);
        synced->setLanguage(language);
        synced->setTimestampFormat(TagLib::ID3v2::SynchronizedLyricsFrame::AbsoluteMilliseconds);
        synced->setType(TagLib::ID3v2::SynchronizedLyricsFrame::Lyrics);
        // Unlike the plain lines, this list keeps changes without visible text, so the moment a
        // line disappears has its time too. Times are milliseconds from the start: a change at 3 *
        // SampleRate samples is at 3000.
        TagLib::ID3v2::SynchronizedLyricsFrame::SynchedTextList lines;
        for (const LyricChange& change : tags.lyrics->changes)
            lines.append({static_cast<unsigned int>(change.sample * 1000 / SampleRate),
                          utf8(visibleText(change.text))});
        synced->setSynchedText(lines);
        tag.addFrame(synced);

        tag.removeFrames("USLT");
        auto* plain = new TagLib::ID3v2::UnsynchronizedLyricsFrame(TextEncoding);
        plain->setLanguage(language);
        plain->setText(utf8(plainLines(*tags.lyrics)));
        tag.addFrame(plain);
    }
    const std::pair<const char*, const std::optional<Loudness>*> scopes[] = {{"TRACK", &tags.track},
                                                                             {"ALBUM", &tags.album}};
    for (const auto& [scope, loudness] : scopes) {
        if (*loudness) {
            setUserText(tag, std::string("REPLAYGAIN_") + scope + "_GAIN", gainText(**loudness));
            setUserText(tag, std::string("REPLAYGAIN_") + scope + "_PEAK", peakText(**loudness));
        }
    }
}

}  // namespace

bool holdsTags(AudioKind kind)
{
    // Anything else is taken to hold tags, so a new kind without them has to be named here.
    return kind != AudioKind::Wav && kind != AudioKind::Raw;
}

bool writeTags(int fd, AudioKind kind, const FileTags& tags, std::string& error)
{
    if (!holdsTags(kind)) {
        error = _("this kind of file holds no such tags");
        return false;
    }
    // Declared outside the cases because TagLib uses the stream without owning it: each file
    // object is gone before the stream is.
    DescriptorStream stream(fd);
    bool saved = false;
    switch (kind) {
    case AudioKind::Mp3: {
        // The last argument leaves out reading the audio properties, which tagging does not need.
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (!file.isValid())
            break;
        setId3Tags(*file.ID3v2Tag(true), tags);
        // Only the ID3v2 tag: the encoder's ID3v1 trailer cannot hold Hangul.
        saved = file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3,
                          TagLib::File::DoNotDuplicate);
        break;
    }
    case AudioKind::Flac: {
        TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (!file.isValid())
            break;
        setXiphTags(*file.xiphComment(true), kind, tags);
        saved = file.save();
        break;
    }
    case AudioKind::Ogg: {
        TagLib::Ogg::Vorbis::File file(&stream, false);
        if (!file.isValid())
            break;
        setXiphTags(*file.tag(), kind, tags);
        saved = file.save();
        break;
    }
    case AudioKind::Opus: {
        TagLib::Ogg::Opus::File file(&stream, false);
        if (!file.isValid())
            break;
        setXiphTags(*file.tag(), kind, tags);
        saved = file.save();
        break;
    }
    case AudioKind::Wav:
    case AudioKind::Raw:
        break;
    }
    // Checked before saved, because TagLib can report success although a write failed, and the
    // system's reason says more than the general message.
    if (stream.failure() != 0) {
        error = std::strerror(stream.failure());
        return false;
    }
    if (!saved) {
        error = _("the tags could not be written");
        return false;
    }
    return true;
}
