// Data-layer throughput: scrambled containers, pack reads and tokenizing, each
// over a few megabytes, next to a plain memory copy of the same size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/GFileAnalyzeCpp.h"
#include "framework/GFilePack.h"
#include "framework/GSecretFile.h"
#include "platform/Random.h"
#include "support/TempDir.h"

namespace {

// 4,194,304 bytes. The pack benchmark divides this by its entry size, so sizes that are powers of
// two keep the total exact.
constexpr uint32_t kFourMb = 4u << 20;

// Sizes the buffer before copying, since the bytes go straight into it. The length is narrowed to
// 32 bits, so the input must stay below 4 GiB.
void Fill(GFileMem& m, const std::string& bytes) {
  m.Alloc(static_cast<uint32_t>(bytes.size()));
  std::memcpy(m.GetBuffer(), bytes.data(), bytes.size());
}

// Filler bytes from a fixed seed, so every call with the same n yields the same string and runs
// stay comparable.
std::string Noise(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    // Takes the top byte because the low bits of this generator repeat quickly: the lowest byte
    // alone would cycle after 256 steps.
    c = static_cast<char>(x >> 24);
  }
  return s;
}

void BM_MemoryCopy(benchmark::State& state) {
  std::vector<uint8_t> a(kFourMb, 1), b(kFourMb);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
    // Makes the compiler treat the copied bytes as read, so it can't drop the copy as dead work.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFourMb);
}
BENCHMARK(BM_MemoryCopy);

void BM_SecretEncode(benchmark::State& state) {
  // Fixes the platform's random sequence, so anything drawn from it repeats from run to run.
  plat::SeedRandom(1);
  GFileMem plain, box;
  Fill(plain, Noise(kFourMb));
  GSecretFile secret;
  for (auto _ : state) {
    secret.EncodeMem(&plain, &box);
    benchmark::DoNotOptimize(box.GetBuffer());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFourMb);
}
BENCHMARK(BM_SecretEncode);

void BM_SecretDecode(benchmark::State& state) {
  plat::SeedRandom(1);
  GFileMem plain, box, back;
  Fill(plain, Noise(kFourMb));
  GSecretFile secret;
  // Encoded once before the loop, so only decoding is timed. The rate counts plain bytes, as in
  // the encode benchmark.
  secret.EncodeMem(&plain, &box);
  for (auto _ : state) {
    secret.DecodeMem(&box, &back);
    benchmark::DoNotOptimize(back.GetBuffer());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFourMb);
}
BENCHMARK(BM_SecretDecode);

// A pack of n entries of `size` bytes each, named like voices.
std::string MakePack(const testing_support::TempDir& dir, int n, uint32_t size) {
  std::string path = dir / "bench.pck";
  GFilePack pack;
  pack.BeginBuild(n);
  GFileMem data;
  Fill(data, Noise(size));
  // Every entry shares the one data buffer and gets its index as id, 0 to n - 1, which is what the
  // read benchmark asks for. Starting at 100000 keeps the names equally long.
  for (int i = 0; i < n; ++i) pack.AddMemory(("v" + std::to_string(100000 + i) + ".eog").c_str(), &data, static_cast<uint32_t>(i));
  pack.WriteAll(path.c_str());
  return path;
}

void BM_PackOpenHeader(benchmark::State& state) {
  testing_support::TempDir dir;
  const int n = static_cast<int>(state.range(0));
  std::string path = MakePack(dir, n, 16);
  GFilePack pack;
  for (auto _ : state) {
    if (pack.Open(path.c_str()) != kFileOk) state.SkipWithError("open failed");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
  // Counts 24 bytes per entry and leaves out the 16 bytes of data: 5000 entries give 120,000 bytes
  // per iteration.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n * (12 + 12));
}
BENCHMARK(BM_PackOpenHeader)->Arg(5000);

void BM_PackReadEntries(benchmark::State& state) {
  testing_support::TempDir dir;
  const uint32_t size = static_cast<uint32_t>(state.range(0));
  // 64 entries at 64 KiB or 4 at 1 MiB, so both arguments read 4 MiB per iteration.
  const int n = static_cast<int>(kFourMb / size);
  std::string path = MakePack(dir, n, size);
  GFilePack pack;
  pack.Open(path.c_str());
  GFileMem image;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i)
      if (pack.ReadById(static_cast<uint32_t>(i), &image) != kFileOk) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(image.GetBuffer());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n * size);
}
BENCHMARK(BM_PackReadEntries)->Arg(64 << 10)->Arg(1 << 20);

// A scenario-like source of about 4 MB: keywords, numbers, comments, quoted
// texts and Shift-JIS message lines.
std::string MakeSource() {
  std::string s;
  int i = 0;
  // The size is checked only between whole blocks, so the text ends slightly above 4 MiB. The
  // tokenizer's rate therefore uses the real length.
  while (s.size() < kFourMb) {
    s += "// scene " + std::to_string(i) + "\r\n";
    s += "CgFull bg" + std::to_string(i % 300) + ", 0x1F, " + std::to_string(i * 7) + "\r\n";
    s += "w" + std::to_string(10000000 + i) + "\x96\xbc\x91\x4f\x81\x75\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\x81\x76\r\n";
    s += "/* effect\r\n */ Effect 1, 500, oxxo, -12\r\n";
    s += "\"quoted text, with a comma\" \t label_" + std::to_string(i) + "\r\n";
    ++i;
  }
  return s;
}

void BM_TokenizeSource(benchmark::State& state) {
  GFileAnalyzeCpp source;
  std::string text = MakeSource();
  Fill(source, text);
  char token[1000];
  int64_t tokens = 0;
  for (auto _ : state) {
    // The previous pass left the source at its end. Without going back, later iterations would
    // find no tokens.
    source.Seek(0);
    source.SetLine(0);
    while (source.GetToken(token, sizeof token) == kFileOk) ++tokens;
    benchmark::DoNotOptimize(token);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  // The count already runs over all iterations, so unlike the bytes it isn't multiplied by them.
  state.SetItemsProcessed(tokens);
}
BENCHMARK(BM_TokenizeSource);

void BM_LoadFromFile(benchmark::State& state) {
  testing_support::TempDir dir;
  // Written just before the loop and then read repeatedly, so the system's file cache normally
  // serves it and the result doesn't show disk speed.
  dir.Write("big.dat", Noise(kFourMb));
  std::string path = dir / "big.dat";
  GFileMem image;
  for (auto _ : state) {
    if (image.LoadFromFile(path.c_str(), 0) != kFileOk) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(image.GetBuffer());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFourMb);
}
BENCHMARK(BM_LoadFromFile);

}  // namespace
