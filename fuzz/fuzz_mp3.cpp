// Arbitrary bytes as an MP3 file: decoded whole, as an effect is, and
// streamed in small pieces, then played through the audio engine as music
// (looping, which reopens the stream) and as an effect for a few frames.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SearchDir.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/Mp3Stream.h"
#include "engine/base/Log.h"

namespace {

const std::string& searchDir() {
    static const std::string dir = qnfuzz::makeSearchDir();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (engine::Log::setSink([](std::string_view) {}), true);
    (void)quiet;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    std::vector<int16_t> pcm;
    std::string error;
    engine::Mp3Stream::decodeAll(bytes, pcm, error);

    engine::Mp3Stream stream(std::make_shared<std::string>(bytes));
    if (stream.open(error)) {
        int16_t piece[2 * 37];
        while (stream.read(piece, 37) > 0) {
        }
    }

    const std::string path = searchDir() + "/fuzz.mp3";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    engine::AudioEngine& audio = engine::AudioEngine::getInstance();
    audio.playMusic("fuzz.mp3", true);
    audio.playEffect("fuzz.mp3", true);
    for (int i = 0; i < 4; ++i) audio.advance(1.0 / 60);
    engine::AudioEngine::end();
    return 0;
}
