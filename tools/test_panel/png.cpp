#include "png.h"

#include "util.h"

#include <cstdint>
#include <vector>

#include <zlib.h>

namespace panel {

namespace {

void put32(std::string &out, uint32_t v)
{
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

void chunk(std::string &out, const char *type, const std::string &data)
{
    put32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.append(type, 4);
    out += data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(out.data() + start), static_cast<uInt>(out.size() - start));
    put32(out, static_cast<uint32_t>(crc));
}

} // namespace

std::string makePng(const std::string &name, int width, int height)
{
    const uint64_t h = hashText(name);
    const unsigned char base[3] = {static_cast<unsigned char>(40 + (h & 0x7F)),
                                   static_cast<unsigned char>(40 + ((h >> 8) & 0x7F)),
                                   static_cast<unsigned char>(40 + ((h >> 16) & 0x7F))};
    const int stripe = 8 + static_cast<int>((h >> 24) % 24);

    std::vector<unsigned char> raw;
    raw.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // filter: none
        for (int x = 0; x < width; ++x) {
            const bool light = ((x + y) / stripe) % 2 == 0;
            for (int c = 0; c < 3; ++c)
                raw.push_back(static_cast<unsigned char>(light ? base[c] + 80 : base[c]));
        }
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string compressed(size, '\0');
    compress2(reinterpret_cast<Bytef *>(compressed.data()), &size, raw.data(), static_cast<uLong>(raw.size()), raw.size() > (1u << 20) ? 1 : 6);
    compressed.resize(size);

    std::string header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace

    std::string out("\x89PNG\r\n\x1a\n", 8);
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", compressed);
    chunk(out, "IEND", {});
    return out;
}

} // namespace panel
