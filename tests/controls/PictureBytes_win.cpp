/*
 * Encodes test pictures to PNG through GDI+ and an in-memory COM stream. It also compares
 * premultiplied surface pixels after turning them back to straight alpha.
 */
#include "tests/controls/PictureBytes_win.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "base/WinOwners.h"

namespace {
// The encoder id passed to GdipSaveImageToStream; it decides the format of the bytes PngBytes
// returns.
const CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
}

std::string PngBytes(const std::vector<ArgbColour>& pixels, int width, int height) {
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return {};
    // A copy, because the bitmap is built over this buffer, which takes a non-const pointer and
    // must outlive the bitmap.
    std::vector<ArgbColour> rows = pixels;
    UniqueGpBitmap bitmap;
    if (gdip::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB,
                                        reinterpret_cast<BYTE*>(rows.data()), bitmap.put()) != Gdiplus::Ok)
        return {};
    return PngBytes(bitmap.get());
}

std::string PngBytes(Gdiplus::GpBitmap* bitmap) {
    if (!bitmap) return {};
    ComPtr<IStream> stream;
    if (CreateStreamOnHGlobal(nullptr, TRUE, stream.put()) != S_OK || !stream) return {};
    if (gdip::GdipSaveImageToStream(bitmap, stream.get(), &kPngEncoder, nullptr) != Gdiplus::Ok) return {};
    STATSTG stat{};
    // The string is sized from the stream's size. The position is rewound because saving leaves it
    // at the end, and a short read gives an empty result.
    if (stream->Stat(&stat, STATFLAG_NONAME) != S_OK) return {};
    std::string bytes(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
    LARGE_INTEGER start{};
    ULONG read = 0;
    if (stream->Seek(start, STREAM_SEEK_SET, nullptr) != S_OK ||
        stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read) != S_OK || read != bytes.size())
        return {};
    return bytes;
}

ArgbColour Unpremultiplied(ArgbColour p) {
    const unsigned a = ArgbAlpha(p);
    if (a == 0) return 0;
    // Rounds to the nearest straight value and caps at 255: channel 64 at alpha 128 gives (64 *
    // 255 + 64) / 128 = 128.
    auto channel = [a](unsigned c) { return static_cast<std::uint8_t>(std::min(255u, (c * 255 + a / 2) / a)); };
    return MakeArgb(static_cast<std::uint8_t>(a), channel(ArgbRed(p)), channel(ArgbGreen(p)), channel(ArgbBlue(p)));
}

bool CloseColour(ArgbColour a, ArgbColour b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}
