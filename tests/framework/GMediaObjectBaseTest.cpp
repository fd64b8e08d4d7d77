// Reading sounds whole: the WAV reader's chunk rules, Ogg Vorbis plain and
// behind the compressed-audio header, and files made by other tools.
#include "framework/GMediaObjectBase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "SoundTestUtil.h"
#include "framework/GFilePack.h"
#include "framework/GMediaObject.h"
#include "support/TempDir.h"

namespace {

using namespace sound_test;
using testing_support::FixturePath;
using testing_support::TempDir;

// A file that cannot be opened gives an empty string rather than an error, so the fixture test
// checks for emptiness before it compares.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the samples as raw bytes, so they compare directly with the expected strings.
std::string PcmOf(const GMediaObjectBase& o) { return std::string(o.GetPcm().begin(), o.GetPcm().end()); }

// Unknown chunks are skipped wherever they stand, but fmt must come before data. When a chunk's
// length runs past the end of the file, the reader does not give up: it still finds the data chunk
// behind it, even after three stray bytes. A data chunk that claims 100000 bytes yields the
// samples that are really there.
TEST(GMediaObjectBase, WavChunkTable) {
  const std::string fmt = Chunk("fmt ", FmtBody(1, 2, 22050, 16));
  const std::string pcm = Bytes(Pattern(600, 7));
  const std::string data = Chunk("data", pcm);
  // The sample bytes are compared for files that load; for refused files the string stays empty
  // and unused.
  struct Case {
    const char* what;
    std::string file;
    bool loads;
    std::string samples;
  } cases[] = {
      {"fmt and data", Riff(fmt + data), true, pcm},
      {"LIST of 4 bytes", Riff(fmt + Chunk("LIST", "INFO") + data), true, pcm},
      {"LIST of 6 bytes", Riff(fmt + Chunk("LIST", "INFOab") + data), true, pcm},
      {"LIST of 26 bytes", Riff(fmt + Chunk("LIST", std::string("INFOISFT") + U32(13) + "Lavf60.16.100" + "\0x") + data),
       true, pcm},
      {"odd chunk with its pad byte", Riff(fmt + Chunk("note", "abc") + data), true, pcm},
      {"JUNK before fmt", Riff(Chunk("JUNK", std::string(28, '\0')) + fmt + data), true, pcm},
      {"fmt longer than 16 bytes", Riff(Chunk("fmt ", FmtBody(1, 2, 22050, 16) + U16(0)) + data), true, pcm},
      {"truncated data", Riff(fmt + "data" + U32(100000) + pcm), true, pcm},
      {"length past the end of a chunk that hides data", Riff(fmt + "LIST" + U32(0x7FFFFFF0) + "INFO" + data), true, pcm},
      {"JUNK with a wrong length before data", Riff(fmt + "JUNK" + U32(0x7FFFFFF0) + "xyz" + data), true, pcm},
      {"format tag 3", Riff(Chunk("fmt ", FmtBody(3, 2, 22050, 32)) + data), false, ""},
      {"fmt under 16 bytes", Riff(Chunk("fmt ", FmtBody(1, 2, 22050, 16).substr(0, 14)) + data), false, ""},
      {"no fmt", Riff(data), false, ""},
      {"data before fmt", Riff(data + fmt), false, ""},
      {"no data", Riff(fmt + Chunk("LIST", "INFO")), false, ""},
      {"RIFF only", Riff(""), false, ""},
      {"four bytes", "RIFF", false, ""},
      {"not RIFF", "RIFX" + U32(4) + "WAVE" + fmt + data, false, ""},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("a.wav", c.file);
    GMediaObject o;
    EXPECT_EQ(o.LoadWav((dir / "a.wav").c_str()), c.loads ? 1 : 0);
    // A refused file is checked by its return value alone.
    if (!c.loads) continue;
    EXPECT_EQ(PcmOf(o), c.samples);
    EXPECT_EQ(o.GetDataSize(), c.samples.size());
    EXPECT_EQ(o.GetFormat(), plat::PcmFormat::Make(2, 22050, 16));
    EXPECT_EQ(o.GetKind(), GMediaObjectBase::kKindWav);
  }
}

TEST(GMediaObjectBase, LengthsFromTheFileAreBoundByItsSize) {
  TempDir dir;
  // A data length near 4 GiB and a header count of 4 GiB allocate only what decodes.
  dir.Write("big.wav", Riff(Chunk("fmt ", FmtBody(1, 1, 22050, 16))) + "data" + U32(0xFFFFFFF0) + "abcd");
  GMediaObject o;
  // The claimed length is 0xFFFFFFF0, but four bytes follow, so the result is two 16-bit mono
  // samples.
  ASSERT_EQ(o.LoadWav((dir / "big.wav").c_str()), 1);
  EXPECT_EQ(PcmOf(o), "abcd");

  const std::vector<int16_t> src = Music(22050, 1, 22050, 3);
  const std::string ogg = EncodeOgg(src, 1, 22050);
  const std::vector<int16_t> ref = ReferenceDecode(ogg);
  // The header count is an upper bound on the decoded bytes and not a size to reserve. With
  // 0xFFFFFFFF it cuts nothing, and the whole stream comes out.
  dir.Write("big.eog", Kvb(ogg, 0xFFFFFFFF));
  GMediaObject k;
  ASSERT_EQ(k.LoadOgg((dir / "big.eog").c_str()), 1);
  EXPECT_EQ(PcmOf(k), Bytes(ref));

  // A format without a rate or block size loads but never divides by them.
  dir.Write("zero.wav", Riff(Chunk("fmt ", U16(1) + U16(1) + U32(0) + U32(0) + U16(0) + U16(16)) + Chunk("data", "abcd")));
  GMediaObject z;
  z.Load((dir / "zero.wav").c_str(), 1);
  // Rate and block size are both zero here, so the duration is given as 0 instead of being
  // computed.
  EXPECT_EQ(z.GetDurationMs(), 0u);
}

TEST(GMediaObjectBase, OggDecodesToTheReferenceDecodePlainAndBehindTheHeader) {
  TempDir dir;
  // Mono and stereo both run, because the byte counts and the format depend on the number of
  // channels.
  for (unsigned channels : {1u, 2u}) {
    SCOPED_TRACE(channels);
    const std::vector<int16_t> src = Music(30000, channels, 44100, 11 + channels);
    const std::string ogg = EncodeOgg(src, channels, 44100);
    const std::vector<int16_t> ref = ReferenceDecode(ogg);
    // Guards the comparisons below: an empty or badly shortened reference would let them pass
    // without proving much. Up to about 1000 of the 30000 frames may be missing.
    ASSERT_GT(ref.size(), 29000u * channels);
    // The header counts bytes, and each 16-bit sample takes two.
    const uint32_t bytes = static_cast<uint32_t>(ref.size() * 2);

    dir.Write("plain.ogg", ogg);
    dir.Write("exact.eog", Kvb(ogg, bytes));
    // A count below the decoded size cuts the sound: 1000 bytes are 500 samples, or 250 frames in
    // stereo.
    dir.Write("short.eog", Kvb(ogg, 1000));
    GMediaObject plain, exact, cut;
    ASSERT_EQ(plain.LoadOgg((dir / "plain.ogg").c_str()), 1);
    ASSERT_EQ(exact.LoadOgg((dir / "exact.eog").c_str()), 1);
    ASSERT_EQ(cut.LoadOgg((dir / "short.eog").c_str()), 1);
    EXPECT_EQ(PcmOf(plain), Bytes(ref));
    EXPECT_EQ(PcmOf(exact), Bytes(ref));
    EXPECT_EQ(PcmOf(cut), Bytes(ref).substr(0, 1000));
    EXPECT_EQ(exact.GetFormat(), plat::PcmFormat::Make(channels, 44100, 16));
    EXPECT_EQ(exact.GetKind(), GMediaObjectBase::kKindOgg);
  }
}

TEST(GMediaObjectBase, OggThatIsDamagedOrNotOggFails) {
  TempDir dir;
  const std::string ogg = EncodeOgg(Music(8000, 1, 22050, 5), 1, 22050);
  // Each file must be refused both by the whole load and by the stream, so the two ways of opening
  // cannot drift apart.
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"empty", ""},
      {"other letters", "KVA" + ogg},
      {"headers cut short", ogg.substr(0, 200)},
      {"garbage behind the tag", "OggS" + std::string(5000, '\x5a')},
      {"header only", std::string("KVB\0", 4)},
      // More channels than the device plays, behind a count of 4 GiB.
      {"three channels", Kvb(EncodeOgg(Music(4000, 3, 22050, 5), 3, 22050), 0xFFFFFFFF)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("bad.eog", c.file);
    GMediaObject o;
    EXPECT_EQ(o.LoadOgg((dir / "bad.eog").c_str()), 0);
    // A failed load must not leave samples behind, even when decoding had a valid start.
    EXPECT_TRUE(o.GetPcm().empty());
    GMediaObject stream;
    EXPECT_EQ(stream.OpenOggStream((dir / "bad.eog").c_str()), 0);
  }
}

TEST(GMediaObjectBase, SampleConversionTruncatesAndClamps) {
  // The factor is 32767 on both sides, so -1.0 gives -32767 and the value -32768 needs an input
  // below -1.0. For -1.5 the product is -49150.5, which is clamped to -32768; 2.0 gives 65534 and
  // is clamped to 32767.
  EXPECT_EQ(GMediaObjectBase::ConvertSample(1.0f), 32767);
  EXPECT_EQ(GMediaObjectBase::ConvertSample(-1.0f), -32767);
  EXPECT_EQ(GMediaObjectBase::ConvertSample(-1.5f), -32768);
  EXPECT_EQ(GMediaObjectBase::ConvertSample(2.0f), 32767);
  EXPECT_EQ(GMediaObjectBase::ConvertSample(0.5f), 16383);    // 16383.5
  EXPECT_EQ(GMediaObjectBase::ConvertSample(-0.5f), -16383);  // toward zero
  // Converting a NaN to an integer is undefined in C++, so it needs a result of its own.
  EXPECT_EQ(GMediaObjectBase::ConvertSample(std::nanf("")), 0);
}

TEST(GMediaObjectBase, SoundsAreTakenFromThePackBeforeLooseFiles) {
  TempDir dir;
  // The two sounds differ in length and content, so the samples show which source was used.
  const std::string inPack = Wav(1, 22050, Pattern(100, 1));
  const std::string loose = Wav(1, 22050, Pattern(50, 2));
  dir.Write("s.wav", loose);
  GFilePack pack;
  GFileMem image;
  image.Alloc(static_cast<uint32_t>(inPack.size()));
  std::memcpy(image.GetBuffer(), inPack.data(), inPack.size());
  ASSERT_EQ(pack.BeginBuild(4), kFileOk);
  // Stored in upper case and loaded as "s.wav" below, so the lookup in the pack has to ignore
  // case.
  ASSERT_EQ(pack.AddMemoryNoId("S.WAV", &image), kFileOk);
  ASSERT_EQ(pack.WriteAll((dir / "sound.pck").c_str()), kFileOk);
  GFilePack reader;
  ASSERT_EQ(reader.Open((dir / "sound.pck").c_str()), kFileOk);
  GString packPath((dir / "sound.pck").c_str());

  GMediaObject o;
  o.SetContext(&reader, &packPath, 0, nullptr);
  // The bare name matches the pack entry, and its 100 samples are loaded.
  ASSERT_EQ(o.LoadWav("s.wav"), 1);
  EXPECT_EQ(PcmOf(o), Bytes(Pattern(100, 1)));
  GMediaObject l;
  l.SetContext(&reader, &packPath, 0, nullptr);
  // The full path is not a name in the pack, so the loose file with its 50 samples is loaded
  // although the same pack is set.
  ASSERT_EQ(l.LoadWav((dir / "s.wav").c_str()), 1);
  EXPECT_EQ(PcmOf(l), Bytes(Pattern(50, 2)));
}

TEST(GMediaObjectBase, WavImageOfTheSamples) {
  TempDir dir;
  const std::vector<int16_t> s = Pattern(33, 9);
  dir.Write("a.wav", Wav(1, 11025, s));
  GMediaObject o;
  // There is no image to build before a sound is loaded.
  EXPECT_EQ(o.BuildWavImage(), nullptr);
  ASSERT_EQ(o.LoadWav((dir / "a.wav").c_str()), 1);
  const uint8_t* image = o.BuildWavImage();
  ASSERT_NE(image, nullptr);
  // The image is a 44-byte header followed by 33 samples of two bytes, 66 in all. It must equal
  // the source file byte for byte, header included.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image), 44 + 66), Wav(1, 11025, s));
}

// Files made by sox, ffmpeg and oggenc (tests/fixtures/sound/make_fixtures.sh).
TEST(GMediaObjectBase, ReadsFilesOtherToolsMade) {
  // Each WAV file is paired with the bare samples that it should yield.
  struct Case {
    const char* wav;
    const char* raw;
    plat::PcmFormat format;
  } cases[] = {
      {"sound/sox_mono22k.wav", "sound/sox_mono22k.raw", plat::PcmFormat::Make(1, 22050, 16)},
      {"sound/ffmpeg_stereo.wav", "sound/ffmpeg_stereo.raw", plat::PcmFormat::Make(2, 44100, 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wav);
    GMediaObject o;
    ASSERT_EQ(o.LoadWav(FixturePath(c.wav).c_str()), 1);
    EXPECT_EQ(o.GetFormat(), c.format);
    const std::string raw = ReadFile(FixturePath(c.raw));
    ASSERT_FALSE(raw.empty());
    // Compared as a plain condition, so that a mismatch does not print the whole sound.
    EXPECT_TRUE(PcmOf(o) == raw);
  }

  const std::string ogg = ReadFile(FixturePath("sound/oggenc_mono.ogg"));
  const std::vector<int16_t> ref = ReferenceDecode(ogg);
  ASSERT_FALSE(ref.empty());
  GMediaObject o;
  ASSERT_EQ(o.LoadOgg(FixturePath("sound/oggenc_mono.ogg").c_str()), 1);
  EXPECT_EQ(o.GetFormat(), plat::PcmFormat::Make(1, 22050, 16));
  EXPECT_TRUE(PcmOf(o) == Bytes(ref));
  // oggdec scales by 32768 and rounds where the game scales by 32767 and
  // truncates: two steps apart at most.
  GMediaObject dec;
  ASSERT_EQ(dec.LoadWav(FixturePath("sound/oggdec_mono.wav").c_str()), 1);
  // The loop below indexes both buffers by the size of one, so equal sizes are a precondition and
  // not just another check.
  ASSERT_EQ(dec.GetDataSize(), o.GetDataSize());
  const auto* a = reinterpret_cast<const int16_t*>(o.GetPcm().data());
  const auto* b = reinterpret_cast<const int16_t*>(dec.GetPcm().data());
  int worst = 0;
  // The subtraction is done in int, so samples at opposite ends of the range cannot overflow it.
  for (size_t i = 0; i < o.GetDataSize() / 2; ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  // A value of 0.7 shows the full distance: times 32768 it is 22937.6 and rounds to 22938, times
  // 32767 it is 22936.9 and truncates to 22936.
  EXPECT_LE(worst, 2);
}

}  // namespace
