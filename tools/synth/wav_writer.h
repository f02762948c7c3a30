// Writes mono PCM WAV files, plain or with the variations real recorders
// produce, for trying out readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ListChunk { None, BeforeData, AfterData };

struct WavLayout {
    int formatBytes = 16;  // 16, 18, or 40 (WAVE_FORMAT_EXTENSIBLE)
    ListChunk list = ListChunk::None;
    bool zeroDataLength = false;  // as a recorder that was stopped abruptly leaves it
};

// levels are centred: -128..127 for 8 bits (written offset by 128),
// -32768..32767 for 16 bits. Returns an empty string or what went wrong.
std::string writeWav(const std::string& path, const std::vector<std::int32_t>& levels, std::int32_t sampleRate,
                     int bitsPerSample, const WavLayout& layout);
