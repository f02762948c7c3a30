/*
 * Builds a complete WAV file in memory and writes it with a single fwrite. The format and sample
 * bytes are gathered first, because each chunk's length precedes its contents; the RIFF header
 * goes on last, once the body's size is known. Numbers are split into bytes by shifting, so the
 * output is little-endian on any machine.
 */
#include "wav_writer.h"

#include "host_system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

using Bytes = std::vector<unsigned char>;

void put16(Bytes& out, std::uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v & 0xff));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
}

// Low half first: 11025 is 0x2B11 and becomes 11 2B 00 00.
void put32(Bytes& out, std::uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

void putTag(Bytes& out, const char* tag)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<unsigned char>(tag[i]));
}

Bytes listChunk()
{
    // 0x0e is the length of the ISFT text, 13 letters and its zero. The literal's own terminator
    // is left out by the - 1 below, giving 26 bytes, an even number that needs no padding.
    static const char kInfo[] = "INFOISFT\x0e\0\0\0satbeep-synth\0";
    Bytes out;
    putTag(out, "LIST");
    put32(out, sizeof kInfo - 1);
    out.insert(out.end(), kInfo, kInfo + sizeof kInfo - 1);
    return out;
}

}  // namespace

std::string writeWav(const std::string& path, const std::vector<std::int32_t>& levels, std::int32_t sampleRate,
                     int bitsPerSample, const WavLayout& layout)
{
    const std::uint32_t bytesPerSample = bitsPerSample == 8 ? 1 : 2;
    Bytes data;
    data.reserve(levels.size() * bytesPerSample);
    for (std::int32_t level : levels) {
        // 8-bit WAV samples are unsigned, so -128 becomes 0 and 127 becomes 255. 16-bit ones are
        // two's complement: -2 is stored as FE FF.
        if (bytesPerSample == 1)
            data.push_back(static_cast<unsigned char>(level + 128));
        else
            put16(data, static_cast<std::uint32_t>(static_cast<std::uint16_t>(level)));
    }

    Bytes format;
    const bool extensible = layout.formatBytes == 40;
    put16(format, extensible ? 0xFFFE : 1);
    put16(format, 1);
    put32(format, static_cast<std::uint32_t>(sampleRate));
    put32(format, static_cast<std::uint32_t>(sampleRate) * bytesPerSample);
    put16(format, bytesPerSample);
    put16(format, static_cast<std::uint32_t>(bitsPerSample));
    // The count of extension bytes that follow: 2 for valid bits, 4 for the channel mask and 16
    // for the GUID make 22, and 16 + 2 + 22 = 40.
    if (layout.formatBytes >= 18)
        put16(format, extensible ? 22 : 0);
    if (extensible) {
        put16(format, static_cast<std::uint32_t>(bitsPerSample));  // valid bits
        put32(format, 0x4);                                        // front centre
        // KSDATAFORMAT_SUBTYPE_PCM
        static const unsigned char kPcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        format.insert(format.end(), kPcm, kPcm + 16);
    }

    Bytes body;
    putTag(body, "WAVE");
    putTag(body, "fmt ");
    put32(body, static_cast<std::uint32_t>(format.size()));
    body.insert(body.end(), format.begin(), format.end());
    if (layout.list == ListChunk::BeforeData) {
        Bytes list = listChunk();
        body.insert(body.end(), list.begin(), list.end());
    }
    putTag(body, "data");
    // The length excludes the pad byte: three 8-bit samples give 3, though four bytes follow.
    put32(body, layout.zeroDataLength ? 0 : static_cast<std::uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    if (data.size() % 2 == 1)
        body.push_back(0);  // RIFF pads a chunk of odd length
    if (layout.list == ListChunk::AfterData) {
        Bytes list = listChunk();
        body.insert(body.end(), list.begin(), list.end());
    }

    Bytes file;
    putTag(file, "RIFF");
    put32(file, layout.zeroDataLength ? 0 : static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());

    std::FILE* out = openNamedFile(path.c_str(), "wb");
    if (out == nullptr)
        return "cannot create " + path + ": " + std::strerror(errno);
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // fclose stands first so that it runs even after a short write; it also flushes buffered bytes
    // and can fail itself.
    if (std::fclose(out) != 0 || !written)
        return "cannot write " + path + ": " + std::strerror(errno);
    return {};
}
