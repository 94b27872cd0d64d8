/*
 * Takes a bank image apart into name records and sign-extended instrument records that are looked
 * up by index. load() fetches the bytes; loadImage() checks the signature and both table ranges
 * before it copies anything, and sets size and count last. A refusal leaves an empty bank that
 * still keeps the path it was given.
 */
#include "formats/instrument_bank.h"

#include "base/whole_file.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace {

constexpr size_t HeaderSize = 20;
constexpr size_t NameRecordSize = 12;
constexpr size_t InstrumentRecordSize = 30;

// Small letters are folded to capitals first, so "adlib-" passes too. Needs six readable bytes.
bool signatureMatches(const uint8_t* bytes)
{
    static const char signature[] = "ADLIB-";
    for (int i = 0; i < 6; ++i) {
        int c = bytes[i];
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        if (c != signature[i])
            return false;
    }
    return true;
}

// True when [offset, offset + length) lies inside a file of size bytes.
bool fits(uint64_t offset, uint64_t length, uint64_t size)
{
    // Subtracting only once offset <= size is known keeps the unsigned difference from wrapping.
    // With size 40 and offset 20, a length of 24 is refused because 20 bytes remain.
    return offset <= size && length <= size - offset;
}

}  // namespace

void InstrumentBank::clear()
{
    size = 0;
    count = 0;
    std::memset(header, 0, sizeof header);
    nameTable.clear();
    instrumentTable.clear();
    names.clear();
    timbres.clear();
}

bool InstrumentBank::load(const std::string& path)
{
    std::vector<uint8_t> image;
    if (readWholeFile(path, MaxFileSize, image))
        return loadImage(image, path);
    clear();
    bankPath = path;
    return false;
}

bool InstrumentBank::loadImage(const std::vector<uint8_t>& image, const std::string& name)
{
    clear();
    bankPath = name;
    // The length tests must come first: the signature test reads bytes 2 to 7.
    if (image.size() > uint64_t(MaxFileSize) || image.size() < HeaderSize ||
        !signatureMatches(image.data() + 2))
        return false;

    const uint64_t n = static_cast<uint64_t>(readU16(image.data() + 10));
    const uint64_t nameOffset = readU32(image.data() + 12);
    const uint64_t instrumentOffset = readU32(image.data() + 16);
    if (!fits(nameOffset, n * NameRecordSize, image.size()) ||
        !fits(instrumentOffset, n * InstrumentRecordSize, image.size()))
        return false;

    try {
        nameTable.assign(image.begin() + static_cast<ptrdiff_t>(nameOffset),
                         image.begin() + static_cast<ptrdiff_t>(nameOffset + n * NameRecordSize));
        instrumentTable.assign(image.begin() + static_cast<ptrdiff_t>(instrumentOffset),
                               image.begin() +
                                   static_cast<ptrdiff_t>(instrumentOffset + n * InstrumentRecordSize));
        names.resize(n);
        timbres.resize(n);
    } catch (const std::bad_alloc&) {
        // Drops the tables filled before the allocation that failed, so that they agree with a
        // count of 0.
        clear();
        return false;
    }

    for (size_t i = 0; i < n; ++i) {
        const uint8_t* record = nameTable.data() + i * NameRecordSize;
        names[i].index = static_cast<uint16_t>(readU16(record));
        names[i].flag = record[2];
        // The name may fill all nine bytes without a NUL, so readers must bound it by its size.
        std::memcpy(names[i].name, record + 3, sizeof names[i].name);

        const uint8_t* instrument = instrumentTable.data() + i * InstrumentRecordSize;
        // Bytes count as signed: 200 becomes -56.
        for (size_t k = 0; k < InstrumentRecordSize; ++k)
            timbres[i].values[k] = static_cast<int8_t>(instrument[k]);
    }
    std::memcpy(header, image.data(), HeaderSize);
    size = static_cast<int>(image.size());
    count = static_cast<int>(n);
    return true;
}

const TimbreRecord* InstrumentBank::timbreRecord(int index) const
{
    if (index < 0 || index >= count)
        return nullptr;
    return &timbres[static_cast<size_t>(index)];
}

Timbre InstrumentBank::timbreOf(const TimbreRecord& record)
{
    Timbre timbre;
    for (int i = 0; i < 28; ++i)
        timbre.values[i] = record.values[2 + i];
    return timbre;
}
