/*
 * Streams 16-bit PCM to disk behind a 44-byte header that is laid down twice. The factory writes
 * it with a data size of zero to hold the place, samples are appended after it, and closing seeks
 * back to overwrite it with the real count. The first failed write clears a flag that is not set
 * again, so later blocks are ignored and the final result is false.
 */
#include "engine/audio/WavFileOutput.h"

#include <cerrno>
#include <cstring>

#include "engine/audio/AudioEngine.h"

namespace engine {

namespace {

constexpr uint32_t kHeaderBytes = 44;
constexpr uint32_t kFrameBytes = AudioEngine::kChannels * sizeof(int16_t);
// A RIFF size is 32 bits: past this the file would lie about its length, so
// the recording stops there (about 6 hours) and close reports it.
constexpr uint64_t kMaxFrames = (0xFFFFFFFFull - kHeaderBytes) / kFrameBytes;

// Stores the low 16 bits, low byte first on any host, as WAV requires; higher bits are dropped.
void put16(unsigned char* at, uint32_t v) {
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
}

// The RIFF size leaves out its own first 8 bytes: 735 frames give 2940 data bytes and a RIFF size
// of 36 + 2940 = 2976.
void header(unsigned char* h, uint64_t frames) {
    const uint32_t data = static_cast<uint32_t>(frames * kFrameBytes);
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, kHeaderBytes - 8 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);  // PCM format chunk
    put16(h + 20, 1);
    put16(h + 22, AudioEngine::kChannels);
    put32(h + 24, AudioEngine::kSampleRate);
    put32(h + 28, AudioEngine::kSampleRate * kFrameBytes);
    put16(h + 32, kFrameBytes);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data);
}

bool isLittleEndian() {
    const uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

}  // namespace

std::unique_ptr<WavFileOutput> WavFileOutput::create(const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = std::strerror(errno);
        return nullptr;
    }
    unsigned char h[kHeaderBytes];
    header(h, 0);
    if (std::fwrite(h, 1, sizeof h, file) != sizeof h) {
        error = "cannot write the header";
        std::fclose(file);
        return nullptr;
    }
    return std::unique_ptr<WavFileOutput>(new WavFileOutput(path, file));
}

WavFileOutput::WavFileOutput(std::string path, std::FILE* file) : path(std::move(path)), file(file) {}

WavFileOutput::~WavFileOutput() { close(); }

void WavFileOutput::write(const int16_t* samples, std::size_t frames) {
    if (!file || !ok) return;
    // A block that would pass the limit is refused whole, not cut to fit.
    if (framesWritten + frames > kMaxFrames) {
        ok = false;
        return;
    }
    const std::size_t count = frames * AudioEngine::kChannels;
    // Samples in memory already have the file's byte order here, so the block goes out in one
    // call; other hosts write each sample bytewise.
    if (isLittleEndian()) {
        ok = std::fwrite(samples, sizeof(int16_t), count, file) == count;
    } else {
        for (std::size_t i = 0; i < count && ok; ++i) {
            unsigned char b[2];
            put16(b, static_cast<uint16_t>(samples[i]));
            ok = std::fwrite(b, 1, 2, file) == 2;
        }
    }
    // A block that fails partway is not counted, so the header covers only blocks written in full.
    if (ok) framesWritten += frames;
}

bool WavFileOutput::close() {
    if (!file) return ok;
    unsigned char h[kHeaderBytes];
    header(h, framesWritten);
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file) != sizeof h) ok = false;
    // Buffered samples may reach the disk only now, so a full disk can first show up here.
    if (std::fclose(file) != 0) ok = false;
    file = nullptr;
    return ok;
}

}  // namespace engine
