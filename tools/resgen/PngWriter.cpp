/*
 * Encodes a JUCE image as an 8-bit, non-interlaced PNG held in memory. encodePng packs the pixels
 * into rows of one to four bytes each, filters every row with whichever of the five PNG filters
 * scores lowest, deflates the filtered rows into a zlib stream and wraps the result in IHDR, IDAT
 * and IEND chunks. writeChunk frames each chunk with its big-endian length and a CRC-32 from crc,
 * whose lookup table crcTable builds once on first use.
 */
#include "PngWriter.h"

#include <array>
#include <cstdlib>

namespace resgen
{
namespace
{
// Built once, on the first call, as a function-local static; entry n is the reflected CRC-32 of
// the single byte n.
const std::array<juce::uint32, 256>& crcTable()
{
    static const auto table = []
    {
        std::array<juce::uint32, 256> t {};
        for (juce::uint32 n = 0; n < 256; ++n)
        {
            juce::uint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// Table-driven CRC-32 that starts from the all-ones register and returns it uninverted, so calls
// can be chained; the caller must invert the final value, as writeChunk does.
juce::uint32 crc (const juce::uint8* data, size_t size, juce::uint32 c = 0xffffffffu)
{
    const auto& t = crcTable();
    for (size_t i = 0; i < size; ++i)
        c = t[(c ^ data[i]) & 0xff] ^ (c >> 8);
    return c;
}

void writeChunk (juce::MemoryOutputStream& out, const char* type, const juce::MemoryBlock& body)
{
    // The length field counts only the body, while the CRC covers the four type bytes plus the
    // body but not the length, so type and body are first gathered into one block.
    out.writeIntBigEndian ((int) body.getSize());
    juce::MemoryBlock typed (type, 4);
    typed.append (body.getData(), body.getSize());
    out.write (typed.getData(), typed.getSize());
    out.writeIntBigEndian ((int) (crc ((const juce::uint8*) typed.getData(), typed.getSize()) ^ 0xffffffffu));
}

// Paeth predictor from the byte to the left (a), above (b) and upper-left (c): it returns
// whichever lies nearest to a + b − c, preferring a and then b on ties. For a=10, b=20, c=15, p is
// 15 and c wins at distance 0.
int paeth (int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}
}   // namespace

juce::MemoryBlock encodePng (const juce::Image& image, PngColour colour)
{
    const int w = image.getWidth(), h = image.getHeight();
    // The enum values are also the PNG colour types, and the header below writes them as such.
    const int channels = colour == PngColour::grey        ? 1
                         : colour == PngColour::greyAlpha ? 2
                         : colour == PngColour::rgb       ? 3
                                                          : 4;
    const size_t rowBytes = (size_t) w * (size_t) channels;

    // Raw rows, straight (not premultiplied) alpha.
    std::vector<juce::uint8> raw (rowBytes * (size_t) h);
    {
        const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
        {
            auto* row = raw.data() + rowBytes * (size_t) y;
            for (int x = 0; x < w; ++x)
            {
                const auto c = bits.getPixelColour (x, y);   // unpremultiplied
                auto* p = row + (size_t) x * (size_t) channels;
                switch (colour)
                {
                    case PngColour::grey:
                        // Grey is the perceived brightness scaled to 0–255; in the grey case alpha
                        // is dropped.
                        p[0] = (juce::uint8) juce::roundToInt (c.getPerceivedBrightness() * 255.0f);
                        break;
                    case PngColour::greyAlpha:
                        p[0] = (juce::uint8) juce::roundToInt (c.getPerceivedBrightness() * 255.0f);
                        p[1] = c.getAlpha();
                        break;
                    case PngColour::rgb:
                        p[0] = c.getRed();
                        p[1] = c.getGreen();
                        p[2] = c.getBlue();
                        break;
                    case PngColour::rgba:
                        p[0] = c.getRed();
                        p[1] = c.getGreen();
                        p[2] = c.getBlue();
                        p[3] = c.getAlpha();
                        break;
                }
            }
        }
    }

    // Each row takes the filter whose output has the smallest sum of magnitudes.
    std::vector<juce::uint8> filtered;
    filtered.reserve ((rowBytes + 1) * (size_t) h);
    std::vector<juce::uint8> candidate (rowBytes), best (rowBytes);
    // Row 0 predicts from a row of zeros, which is how PNG defines the row above the first.
    const std::vector<juce::uint8> zeros (rowBytes, 0);
    for (int y = 0; y < h; ++y)
    {
        const auto* cur = raw.data() + rowBytes * (size_t) y;
        const auto* up = y > 0 ? cur - rowBytes : zeros.data();
        long bestScore = -1;
        int bestType = 0;
        for (int type = 0; type < 5; ++type)
        {
            long score = 0;
            for (size_t i = 0; i < rowBytes; ++i)
            {
                // a and c are the same channel of the pixel to the left, in this row and the row
                // above; both are zero for the row's first pixel.
                const int a = i >= (size_t) channels ? cur[i - (size_t) channels] : 0;
                const int b = up[i];
                const int c = i >= (size_t) channels ? up[i - (size_t) channels] : 0;
                int predictor = 0;
                switch (type)
                {
                    case 1: predictor = a; break;
                    case 2: predictor = b; break;
                    case 3: predictor = (a + b) / 2; break;
                    case 4: predictor = paeth (a, b, c); break;
                    default: break;
                }
                // The difference wraps modulo 256, which PNG decoders undo by adding the predictor
                // back.
                const auto v = (juce::uint8) (cur[i] - predictor);
                candidate[i] = v;
                // Each byte is scored as a signed value, so 250 counts as 6: rows of small
                // differences in either direction score lowest and tend to deflate best.
                score += v < 128 ? v : 256 - v;
            }
            // Only a strictly lower score wins, so ties keep the lower filter type; the swap moves
            // the winning bytes into best and hands the old buffer back as scratch.
            if (bestScore < 0 || score < bestScore)
            {
                bestScore = score;
                bestType = type;
                best.swap (candidate);
                candidate.resize (rowBytes);
            }
        }
        // Each stored row is its filter type byte followed by its filtered bytes.
        filtered.push_back ((juce::uint8) bestType);
        filtered.insert (filtered.end(), best.begin(), best.end());
    }

    // The compressor's scope closes before compressed is read, so its destructor has flushed all
    // output into it.
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream zip (compressed, 9);   // windowBits 0: zlib stream
        zip.write (filtered.data(), filtered.size());
    }

    juce::MemoryOutputStream out;
    const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    out.write (signature, sizeof (signature));

    juce::MemoryOutputStream header;
    header.writeIntBigEndian (w);
    header.writeIntBigEndian (h);
    header.writeByte (8);   // bit depth
    header.writeByte ((char) (int) colour);   // colour type
    header.writeByte (0);   // deflate
    header.writeByte (0);   // adaptive filtering
    header.writeByte (0);   // no interlace
    writeChunk (out, "IHDR", header.getMemoryBlock());
    writeChunk (out, "IDAT", compressed.getMemoryBlock());
    writeChunk (out, "IEND", {});
    return out.getMemoryBlock();
}
}   // namespace resgen
