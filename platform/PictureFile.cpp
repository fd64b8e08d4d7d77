/*
 * Turns picture bytes into 32-bit pixels, and pixels back into PNG bytes. SniffPicture picks the
 * format from the data, then libpng decodes PNG and FFmpeg the other formats; both paths write to
 * the caller's Picture only once the decode has succeeded. The file functions load the whole file
 * first and then take the same in-memory path. libpng reports an error by a long jump into the
 * function that set it up, so the state its callbacks share with that function sits in a heap
 * object handed to libpng as a plain pointer.
 */
#include "platform/PictureFile.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "platform/FileSystem.h"

namespace plat::gfx {

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// ---- PNG -------------------------------------------------------------------

constexpr uint64_t kDeflateMaxRatio = 1032;

// Shared by DecodePng and its read callback. `data` is borrowed and must outlive the read. `rows`
// points into `pixels`, so `pixels` must not be resized once the rows are filled in.
struct PngRead {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  std::string error;
  std::vector<uint32_t> pixels;
  std::vector<png_bytep> rows;
};

void PngError(png_structp png, png_const_charp message) {
  auto* r = static_cast<PngRead*>(png_get_error_ptr(png));
  if (r) r->error = message ? message : "PNG error";
  // libpng requires that an error handler does not return; the jump resumes at the setjmp of the
  // function that made the struct.
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

void PngReadBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
  // Compares with what is left instead of adding n to pos, so a huge n cannot wrap around; pos
  // never passes size.
  if (r->size - r->pos < n) png_error(png, "the PNG data ends early");
  std::memcpy(out, r->data + r->pos, n);
  r->pos += n;
}

// With headerOnly the size is taken and checked and no pixel is decoded.
Result DecodePng(const uint8_t* data, size_t size, Picture* out, std::string* error, bool headerOnly) {
  // Everything that outlives a long jump lives on the heap.
  auto work = std::make_unique<PngRead>();
  work->data = data;
  work->size = size;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, work.get(), PngError, PngWarning);
  if (!png) return Result::OutOfMemory;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Result::OutOfMemory;
  }
  // Must be armed before the calls below: a png_error from the library, the read callback or the
  // checks here comes back to this branch, which frees both structs.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    SetError(error, work->error.empty() ? "damaged PNG data" : work->error);
    return Result::Fail;
  }
  png_set_read_fn(png, work.get(), PngReadBytes);
  // A header wider or taller than this fails inside png_read_info, so w and h are bounded below.
  png_set_user_limits(png, kMaxTextureSize, kMaxTextureSize);
  // Reads the chunks up to the first pixel data: palette and tRNS are known afterwards, and
  // work->pos stands where the compressed pixels begin.
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, type = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &type, &interlace, nullptr, nullptr);
  // Deflate yields at most 1032 bytes per byte: a header that claims more
  // filtered rows than the rest of the file could give is refused before any
  // pixel memory is taken.
  const uint64_t rowBits = uint64_t{w} * static_cast<uint64_t>(depth) * png_get_channels(png, info);
  // The extra 1 is the filter byte in front of each row. For 100 x 100 pixels of 8-bit RGBA a row
  // has 3200 bits, so 401 bytes, 40100 in all. With 38 bytes left the bound is 39 * 1032 = 40248
  // and the picture passes; with 37 it is 39216 and the picture is refused.
  const uint64_t filtered = uint64_t{h} * ((rowBits + 7) / 8 + 1);
  if (filtered > (uint64_t{size - work->pos} + 1) * kDeflateMaxRatio)
    png_error(png, "the PNG header claims more pixels than its data can hold");
  // A picture without an alpha channel can still carry transparency in a tRNS chunk, which
  // png_set_expand turns into alpha; only one with neither gets the opaque filler.
  bool alpha = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  // Together these steps bring every colour type to four bytes in the order B, G, R, A: palettes
  // and small depths are expanded, 16 bits scaled to 8, grey copied to three channels and missing
  // alpha filled with 0xFF.
  png_set_expand(png);
  if (depth == 16) png_set_scale_16(png);
  if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  // Lets png_read_image merge the passes of an interlaced picture; it has to be set before
  // png_read_update_info settles the row layout.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The row pointers below are exactly w * 4 bytes apart, so a longer row would run into the next
  // one and, at the last, past the end of the buffer.
  if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "unexpected PNG row layout");
  if (headerOnly) {
    png_destroy_read_struct(&png, &info, nullptr);
    out->width = w;
    out->height = h;
    out->pixels.clear();
    return Result::Ok;
  }
  try {
    work->pixels.resize(static_cast<size_t>(w) * h);
    work->rows.resize(h);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
  for (png_uint_32 y = 0; y < h; ++y)
    work->rows[y] = reinterpret_cast<png_bytep>(work->pixels.data() + static_cast<size_t>(y) * w);
  png_read_image(png, work->rows.data());
  // Reads on to the closing chunk, so a file cut off after its last pixel row fails too.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  out->width = w;
  out->height = h;
  out->pixels = std::move(work->pixels);
  return Result::Ok;
}

struct PngWrite {
  std::vector<uint8_t> bytes;
  std::string error;
};

void PngWriteBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* w = static_cast<PngWrite*>(png_get_io_ptr(png));
  try {
    w->bytes.insert(w->bytes.end(), data, data + n);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}
// Nothing is buffered outside the vector. The empty function is still needed: given none, libpng
// may fall back to its own, which takes the I/O pointer for a FILE.
void PngFlush(png_structp) {}

// ---- JPEG, BMP, TGA through FFmpeg's decoders --------------------------------

Result DecodeWithCodec(AVCodecID id, const uint8_t* data, size_t size, Picture* out, std::string* error) {
  const AVCodec* codec = avcodec_find_decoder(id);
  if (!codec) {
    SetError(error, "no decoder for this picture format");
    return Result::NotAvailable;
  }
  // The packet holds its size as an int.
  if (size > 0x7FFFFFF0u) return Result::Fail;
  struct Resources {
    AVCodecContext* ctx = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* sws = nullptr;
    // Runs on every return below; the free functions accept null, so a half-made set is fine.
    ~Resources() {
      sws_freeContext(sws);
      av_frame_free(&frame);
      av_packet_free(&packet);
      avcodec_free_context(&ctx);
    }
  } r;
  r.ctx = avcodec_alloc_context3(codec);
  r.packet = av_packet_alloc();
  r.frame = av_frame_alloc();
  if (!r.ctx || !r.packet || !r.frame) return Result::OutOfMemory;
  r.ctx->thread_count = 1;
  if (avcodec_open2(r.ctx, codec, nullptr) < 0) {
    SetError(error, "the picture decoder did not open");
    return Result::Fail;
  }
  std::vector<uint8_t> padded;
  try {
    // FFmpeg's bit readers may read past the end of the input, so it requires zeroed padding
    // behind the data.
    padded.assign(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  } catch (const std::bad_alloc&) {
    return Result::OutOfMemory;
  }
  std::memcpy(padded.data(), data, size);
  // The packet has no buffer reference of its own, so freeing it leaves these bytes to the vector.
  r.packet->data = padded.data();
  r.packet->size = static_cast<int>(size);
  int got = -1;
  if (avcodec_send_packet(r.ctx, r.packet) >= 0) {
    got = avcodec_receive_frame(r.ctx, r.frame);
    // The decoder wants more input before it gives the frame out. A null packet says that none
    // will come and makes it release what it holds.
    if (got == AVERROR(EAGAIN)) {
      avcodec_send_packet(r.ctx, nullptr);
      got = avcodec_receive_frame(r.ctx, r.frame);
    }
  }
  if (got < 0 || r.frame->width <= 0 || r.frame->height <= 0) {
    SetError(error, "damaged picture data");
    return Result::Fail;
  }
  const uint32_t w = static_cast<uint32_t>(r.frame->width), h = static_cast<uint32_t>(r.frame->height);
  if (w > kMaxTextureSize || h > kMaxTextureSize) {
    SetError(error, "the picture is too large");
    return Result::Fail;
  }
  auto format = static_cast<AVPixelFormat>(r.frame->format);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  const bool hasAlpha = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
  // JPEG's full-range formats, named as the plain ones with the range set apart.
  bool fullRange = r.frame->color_range == AVCOL_RANGE_JPEG;
  switch (format) {
    // The J formats differ from the plain ones only in range: luma runs from 0 to 255 instead of
    // 16 to 235. Read as limited range, values below 16 would all turn black and those above 235
    // white.
    case AV_PIX_FMT_YUVJ420P: format = AV_PIX_FMT_YUV420P; fullRange = true; break;
    case AV_PIX_FMT_YUVJ422P: format = AV_PIX_FMT_YUV422P; fullRange = true; break;
    case AV_PIX_FMT_YUVJ444P: format = AV_PIX_FMT_YUV444P; fullRange = true; break;
    case AV_PIX_FMT_YUVJ440P: format = AV_PIX_FMT_YUV440P; fullRange = true; break;
    case AV_PIX_FMT_YUVJ411P: format = AV_PIX_FMT_YUV411P; fullRange = true; break;
    default: break;
  }
  // Source and target have the same size, so this only converts the pixel format.
  r.sws = sws_getContext(static_cast<int>(w), static_cast<int>(h), format, static_cast<int>(w), static_cast<int>(h),
                         AV_PIX_FMT_BGRA, SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!r.sws) {
    SetError(error, "unsupported picture pixel format");
    return Result::Fail;
  }
  if (fullRange) {
    int* inv = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(r.sws, &inv, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation) >= 0)
      sws_setColorspaceDetails(r.sws, inv, 1, table, dstRange, brightness, contrast, saturation);
  }
  std::vector<uint32_t> pixels;
  try {
    pixels.resize(static_cast<size_t>(w) * h);
  } catch (const std::bad_alloc&) {
    return Result::OutOfMemory;
  }
  uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(pixels.data()), nullptr, nullptr, nullptr};
  int dstStride[4] = {static_cast<int>(w * 4), 0, 0, 0};
  if (sws_scale(r.sws, r.frame->data, r.frame->linesize, 0, static_cast<int>(h), dst, dstStride) != static_cast<int>(h)) {
    SetError(error, "picture conversion failed");
    return Result::Fail;
  }
  // The source has no alpha to convert, so every pixel is made opaque here whatever the converter
  // left in the top byte.
  if (!hasAlpha)
    for (auto& p : pixels) p |= 0xFF000000u;
  out->width = w;
  out->height = h;
  out->pixels = std::move(pixels);
  return Result::Ok;
}

// TGA has no signature at its start, so this accepts either the optional footer or a header whose
// fields all make sense together.
bool LooksLikeTga(const uint8_t* d, size_t n) {
  static const char kFooter[] = "TRUEVISION-XFILE.";
  // 26 bytes of footer and 18 of header are the least such a file can have. The 18 bytes compared
  // are the 17 characters and their closing NUL.
  if (n >= 26 + 18 && std::memcmp(d + n - 18, kFooter, 18) == 0) return true;
  if (n < 18) return false;
  uint8_t mapType = d[1], imageType = d[2], bpp = d[16];
  // Little-endian: the bytes 0x40 0x01 give 0x40 | 0x100 = 320.
  uint16_t w = static_cast<uint16_t>(d[12] | d[13] << 8), h = static_cast<uint16_t>(d[14] | d[15] << 8);
  bool typeOk = imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 || imageType == 10 ||
                imageType == 11;
  bool mapOk = mapType == 0 || (mapType == 1 && (imageType == 1 || imageType == 9));
  bool bppOk = bpp == 8 || bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32;
  return typeOk && mapOk && bppOk && w > 0 && h > 0 && (d[17] & 0xC0) == 0;
}

}  // namespace

// The formats with a signature are tried first; the TGA test is the loosest and must stay last, or
// it could claim data of another kind.
PictureKind SniffPicture(const void* data, size_t size) {
  const auto* d = static_cast<const uint8_t*>(data);
  if (!d) return PictureKind::Unknown;
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(d, kPng, 8) == 0) return PictureKind::Png;
  if (size >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return PictureKind::Jpeg;
  // 26 bytes are the 14-byte file header and the smallest info header, of 12 bytes.
  if (size >= 26 && d[0] == 'B' && d[1] == 'M') return PictureKind::Bmp;
  if (LooksLikeTga(d, size)) return PictureKind::Tga;
  return PictureKind::Unknown;
}

Result DecodePicture(const void* data, size_t size, Picture* out, std::string* error) {
  if (!data || !out) return Result::InvalidCall;
  const auto* d = static_cast<const uint8_t*>(data);
  switch (SniffPicture(data, size)) {
    case PictureKind::Png: return DecodePng(d, size, out, error, false);
    case PictureKind::Jpeg: return DecodeWithCodec(AV_CODEC_ID_MJPEG, d, size, out, error);
    case PictureKind::Bmp: return DecodeWithCodec(AV_CODEC_ID_BMP, d, size, out, error);
    case PictureKind::Tga: return DecodeWithCodec(AV_CODEC_ID_TARGA, d, size, out, error);
    case PictureKind::Unknown: break;
  }
  SetError(error, "not a picture format that is read");
  return Result::Fail;
}

namespace {

Result ReadWholePictureFile(const char* gamePath, std::vector<uint8_t>* outBytes, std::string* error) {
  std::vector<uint8_t>& bytes = *outBytes;
  File file;
  if (!file.Open(gamePath, FileAccess::Read, FileOpen::OpenExisting)) {
    SetError(error, "the picture file does not open");
    return Result::Fail;
  }
  int64_t size = file.Size();
  // Up to and including 1 GiB is read; the check comes before the buffer is sized from the file.
  if (size <= 0 || size > (int64_t(1) << 30)) {
    SetError(error, "the picture file is empty or too large");
    return Result::Fail;
  }
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return Result::OutOfMemory;
  }
  size_t got = 0;
  // A short read counts as a failure, so a decoder is never given a zero-filled tail.
  if (!file.Read(bytes.data(), bytes.size(), &got) || got != bytes.size()) {
    SetError(error, "the picture file does not read");
    return Result::Fail;
  }
  return Result::Ok;
}

}  // namespace

Result ReadPictureFile(const char* gamePath, Picture* out, std::string* error) {
  if (!gamePath || !out) return Result::InvalidCall;
  std::vector<uint8_t> bytes;
  if (Result r = ReadWholePictureFile(gamePath, &bytes, error); r != Result::Ok) return r;
  return DecodePicture(bytes.data(), bytes.size(), out, error);
}

Result ProbePicture(const void* data, size_t size, Picture* out, std::string* error) {
  if (!data || !out) return Result::InvalidCall;
  // Only PNG has a header-only path. It still needs the full data size, because the header's claim
  // is weighed against the bytes that follow it.
  if (SniffPicture(data, size) == PictureKind::Png)
    return DecodePng(static_cast<const uint8_t*>(data), size, out, error, true);
  if (Result r = DecodePicture(data, size, out, error); r != Result::Ok) return r;
  out->pixels.clear();
  return Result::Ok;
}

Result ProbePictureFile(const char* gamePath, Picture* out, std::string* error) {
  if (!gamePath || !out) return Result::InvalidCall;
  std::vector<uint8_t> bytes;
  if (Result r = ReadWholePictureFile(gamePath, &bytes, error); r != Result::Ok) return r;
  return ProbePicture(bytes.data(), bytes.size(), out, error);
}

Result EncodePng(const uint32_t* pixels, uint32_t width, uint32_t height, int pitch, bool alpha,
                 std::vector<uint8_t>* out) {
  if (!pixels || !out || width == 0 || height == 0 || pitch < static_cast<int>(width * 4)) return Result::InvalidCall;
  auto work = std::make_unique<PngWrite>();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, work.get(), PngError, PngWarning);
  if (!png) return Result::OutOfMemory;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return Result::OutOfMemory;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return Result::Fail;
  }
  png_set_write_fn(png, work.get(), PngWriteBytes, PngFlush);
  png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  // Set after the header is written: the file is declared as RGB, while this describes the order
  // of the bytes in memory.
  png_set_bgr(png);
  // When writing, the filler setting makes libpng drop the fourth byte of each pixel.
  if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  const auto* base = reinterpret_cast<const uint8_t*>(pixels);
  // Rows are stepped by pitch, so padding is skipped: at width 100 and pitch 512, row 2 starts at
  // byte 1024 and 400 bytes of it are used.
  for (uint32_t y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(base + static_cast<size_t>(y) * pitch));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  *out = std::move(work->bytes);
  return Result::Ok;
}

Result WritePngFile(const char* gamePath, const uint32_t* pixels, uint32_t width, uint32_t height, int pitch,
                    bool alpha) {
  if (!gamePath) return Result::InvalidCall;
  std::vector<uint8_t> bytes;
  // Encoded in full before the file is touched, so a failed encode leaves an existing file as it
  // was.
  Result r = EncodePng(pixels, width, height, pitch, alpha, &bytes);
  if (r != Result::Ok) return r;
  return WriteFileAtomic(gamePath, bytes.data(), bytes.size()) ? Result::Ok : Result::Fail;
}

Result CreateTextureFromPicture(Picture&& picture, Texture** out) {
  if (!out) return Result::InvalidCall;
  return Texture::Adopt(picture.width, picture.height, Format::A8R8G8B8, std::move(picture.pixels), out);
}

}  // namespace plat::gfx
