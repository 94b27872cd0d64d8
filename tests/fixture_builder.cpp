#include "fixture_builder.h"

#include "tools/writers/byte_put.h"
#include "tools/writers/save_file.h"

#include <cstdlib>
#include <filesystem>

std::string johabText(std::initializer_list<int> codes)
{
    std::string text;
    for (int code : codes) {
        if (code >= 0x100)
            text += static_cast<char>((code >> 8) & 0xFF);
        text += static_cast<char>(code & 0xFF);
    }
    return text;
}

FixtureFolder::FixtureFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/chorlet-fixture-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()))
        root = buffer.data();
}

FixtureFolder::~FixtureFolder()
{
    if (root.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

std::string FixtureFolder::path(const std::string& name) const
{
    return root + "/" + name;
}

std::string FixtureFolder::writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    const std::string target = path(name);
    saveFile(target, bytes);
    return target;
}

std::string FixtureFolder::writeBank(const std::string& name,
                                     const std::vector<BankInstrumentEntry>& instruments,
                                     const std::vector<BankAliasEntry>& aliases) const
{
    return writeBytes(name, ::writeBank(instruments, aliases));
}

std::string FixtureFolder::writeSong(const std::string& name, const ImsHeaderFields& header,
                                     const std::vector<uint8_t>& events,
                                     const std::vector<std::string>& instruments) const
{
    return writeBytes(name, writeIms(header, events, instruments));
}

std::string FixtureFolder::writeLyrics(const std::string& name, const IssContent& content) const
{
    return writeBytes(name, writeIss(content));
}

void patchU16(std::vector<uint8_t>& bytes, size_t at, int value)
{
    putU16(bytes, at, value);
}

void patchU32(std::vector<uint8_t>& bytes, size_t at, int64_t value)
{
    putU32(bytes, at, value);
}
