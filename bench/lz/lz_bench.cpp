// Speed of the LZ coding loops, in memory and file to file, beside a plain byte-at-a-time
// decoder that reads and writes through stdio one character at a time, and the encoder beside
// a plain hash-chain LZSS with the same window, longest reference and literal rule
// (hash_chain.cpp) and the binary-tree encoder whose stream it writes (tests/lz/tree_encoder.cpp).
//
// Inputs: an Intel HEX text of 438079 bytes (the size of the firmware image), Intel HEX texts
// of 1 MB and 50 MB, 50 MB of random bytes (almost nothing but literals), and mixed data of
// 1 MB and 50 MB (stretches of Intel HEX, prose, random bytes, erased flash and binary tables).
// Figures are in MB/s of the uncompressed side: the output for decoding, the input for
// encoding.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/lz/hash_chain.h"
#include "lz/engine.h"
#include "tests/lz/tree_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using zan::lz::LZEngine;

constexpr std::size_t kImageSize = 438079;
constexpr std::size_t kLargeSize = 50 * 1000 * 1000;
constexpr std::size_t kMegabyte = 1000 * 1000;

// Text that reads like a firmware image in Intel HEX: 16-byte data records built from a small
// vocabulary of byte sequences with some noise and stretches of erased flash, CR LF line ends.
Bytes IntelHexText(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<Bytes> words;
  for (int i = 0; i < 48; ++i) {
    Bytes word(1 + random() % 4);
    for (auto& b : word) {
      b = static_cast<std::uint8_t>(random());
    }
    words.push_back(word);
  }
  static const char kHex[] = "0123456789ABCDEF";
  Bytes text;
  text.reserve(size + 64);
  std::uint32_t address = 0;
  Bytes record;
  while (text.size() < size) {
    record.clear();
    const bool erased = random() % 16 == 0;
    while (record.size() < 16) {
      if (erased) {
        record.push_back(0xFF);
        continue;
      }
      const Bytes& word = words[random() % words.size()];
      for (std::size_t i = 0; i < word.size() && record.size() < 16; ++i) {
        record.push_back(random() % 8 == 0 ? static_cast<std::uint8_t>(random()) : word[i]);
      }
    }
    std::uint8_t sum = 0;
    const auto put = [&](std::uint8_t b) {
      sum = static_cast<std::uint8_t>(sum + b);
      text.push_back(static_cast<std::uint8_t>(kHex[b >> 4]));
      text.push_back(static_cast<std::uint8_t>(kHex[b & 15]));
    };
    text.push_back(':');
    put(16);
    put(static_cast<std::uint8_t>(address >> 8));
    put(static_cast<std::uint8_t>(address));
    put(0);
    for (const std::uint8_t b : record) {
      put(b);
    }
    put(static_cast<std::uint8_t>(-sum));
    text.push_back('\r');
    text.push_back('\n');
    address = (address + 16) & 0xFFFF;
  }
  text.resize(size);
  return text;
}

Bytes RandomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& b : bytes) {
    b = static_cast<std::uint8_t>(random());
  }
  return bytes;
}

// Stretches of 1 to 32 KB, each of one kind: Intel HEX text, prose, random bytes, erased flash
// (0xFF), or a binary table of little-endian records whose fields count up.
Bytes MixedData(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  static const char* const kWords[] = {"the",   "modem", "boot",    "loader", "answers", "record",
                                       "flash", "image", "country", "port",   "signal",  "with",
                                       "and",   "of",    "verdict", "a",      "line",    "ends"};
  Bytes data;
  data.reserve(size + 32768);
  while (data.size() < size) {
    const std::size_t length = 1024 + random() % 31744;
    switch (random() % 5) {
      case 0: {
        const Bytes hex = IntelHexText(length, static_cast<std::uint32_t>(random()));
        data.insert(data.end(), hex.begin(), hex.end());
        break;
      }
      case 1:
        for (std::size_t n = 0; n < length;) {
          const std::string word = kWords[random() % std::size(kWords)];
          data.insert(data.end(), word.begin(), word.end());
          data.push_back(random() % 12 == 0 ? '\n' : ' ');
          n += word.size() + 1;
        }
        break;
      case 2:
        for (std::size_t n = 0; n < length; ++n) {
          data.push_back(static_cast<std::uint8_t>(random()));
        }
        break;
      case 3:
        data.insert(data.end(), length, 0xFF);
        break;
      default: {
        std::uint32_t counter = random();
        const std::uint8_t tag = static_cast<std::uint8_t>(random());
        for (std::size_t n = 0; n < length; n += 8) {
          const std::uint32_t fields[2] = {counter++,
                                           static_cast<std::uint32_t>(tag << 24 | (random() % 4))};
          const auto* bytes = reinterpret_cast<const std::uint8_t*>(fields);
          data.insert(data.end(), bytes, bytes + 8);
        }
        break;
      }
    }
  }
  data.resize(size);
  return data;
}

// Runs one coding loop from memory to memory (or to nowhere when sink is null).
void CodeInMemory(void (*loop)(LZEngine&), const Bytes& input, Bytes* sink) {
  LZEngine engine;
  std::size_t position = 0;
  engine.BlockReader = [&](std::uint8_t* buffer) {
    const std::size_t n = std::min<std::size_t>(zan::lz::kBlockSize, input.size() - position);
    std::memcpy(buffer, input.data() + position, n);
    position += n;
    return static_cast<std::int32_t>(n);
  };
  engine.BlockWriter = [sink](const std::uint8_t* buffer, std::int32_t count) {
    if (sink != nullptr) {
      sink->insert(sink->end(), buffer, buffer + count);
    }
    benchmark::DoNotOptimize(buffer[0]);
    return count;
  };
  engine.StartCoding();
  loop(engine);
}

enum Input { kImage, kLargeHex, kLargeRandom, kHex, kMixed, kLargeMixed };

const Bytes& Plain(Input which) {
  static std::map<Input, Bytes> cache;
  auto found = cache.find(which);
  if (found == cache.end()) {
    found = cache
                .emplace(which, which == kImage         ? IntelHexText(kImageSize, 1)
                                : which == kLargeHex    ? IntelHexText(kLargeSize, 2)
                                : which == kLargeRandom ? RandomBytes(kLargeSize, 3)
                                : which == kHex         ? IntelHexText(kMegabyte, 4)
                                : which == kMixed       ? MixedData(kMegabyte, 5)
                                                        : MixedData(kLargeSize, 6))
                .first;
  }
  return found->second;
}

const Bytes& Compressed(Input which) {
  static std::map<Input, Bytes> cache;
  auto found = cache.find(which);
  if (found == cache.end()) {
    Bytes stream;
    CodeInMemory(zan::lz::LZEncode, Plain(which), &stream);
    found = cache.emplace(which, std::move(stream)).first;
  }
  return found->second;
}

const char* Label(Input which) {
  return which == kImage         ? "Intel HEX, 438079 bytes"
         : which == kLargeHex    ? "Intel HEX, 50 MB"
         : which == kLargeRandom ? "random bytes, 50 MB"
         : which == kHex         ? "Intel HEX, 1 MB"
         : which == kMixed       ? "mixed data, 1 MB"
                                 : "mixed data, 50 MB";
}

void SetRate(benchmark::State& state, std::size_t bytes_per_iteration) {
  state.SetLabel(Label(static_cast<Input>(state.range(0))));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes_per_iteration));
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes_per_iteration) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LZDecode(benchmark::State& state) {
  const auto which = static_cast<Input>(state.range(0));
  const Bytes& stream = Compressed(which);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    CodeInMemory(zan::lz::LZDecode, stream, nullptr);
  }
  SetRate(state, Plain(which).size());
  state.counters["ratio"] = static_cast<double>(stream.size()) / Plain(which).size();
}

void BM_LZEncode(benchmark::State& state) {
  const auto which = static_cast<Input>(state.range(0));
  const Bytes& plain = Plain(which);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    CodeInMemory(zan::lz::LZEncode, plain, nullptr);
  }
  SetRate(state, plain.size());
  state.counters["ratio"] = static_cast<double>(Compressed(which).size()) / plain.size();
}

// The encoder that walks its binary search tree at every position, whose stream LZEncode
// writes byte for byte.
void BM_TreeEncode(benchmark::State& state) {
  const auto which = static_cast<Input>(state.range(0));
  const Bytes& plain = Plain(which);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    CodeInMemory(zan::lz::test::TreeEncode, plain, nullptr);
  }
  SetRate(state, plain.size());
}

// The plain hash-chain LZSS on the same inputs. Its stream must expand back to the input
// through the library's decoder, or the figure means nothing.
void BM_HashChainEncode(benchmark::State& state) {
  const auto which = static_cast<Input>(state.range(0));
  const Bytes& plain = Plain(which);
  Bytes stream;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    stream = zan::lz::bench::HashChainEncode(plain);
    benchmark::DoNotOptimize(stream.data());
  }
  Bytes back;
  CodeInMemory(zan::lz::LZDecode, stream, &back);
  if (back != plain) {
    state.SkipWithError("the hash-chain stream does not expand back to the input");
    return;
  }
  SetRate(state, plain.size());
  state.counters["ratio"] = static_cast<double>(stream.size()) / plain.size();
}

// Files in a private folder under $TMPDIR, removed when the program ends.
class Scratch {
 public:
  Scratch() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zan-lz-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    dir_ = pattern;
  }
  ~Scratch() {
    for (const std::string& name : names_) {
      std::remove(name.c_str());
    }
    ::rmdir(dir_.c_str());
  }
  std::string Path(const std::string& name) {
    names_.push_back(dir_ + "/" + name);
    return names_.back();
  }

 private:
  std::string dir_;
  std::vector<std::string> names_;
};

Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

// A member file on disk holding the input, made once.
const std::string& MemberFile(Input which) {
  static std::map<Input, std::string> cache;
  auto found = cache.find(which);
  if (found == cache.end()) {
    const Bytes& stream = Compressed(which);
    zan::lz::TLZHeader header;
    header.FileName = "BENCH.HEX";
    header.UncompressedSize = static_cast<std::int32_t>(Plain(which).size());
    header.CompressedSize = static_cast<std::int32_t>(stream.size());
    header.FileDate = 0x24512000;
    header.Version = "0";
    const zan::lz::HeaderBytes head = header.Encode();
    const std::string path = TheScratch().Path("member" + std::to_string(which) + ".he~");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(head.data(), 1, head.size(), file);
    std::fwrite(stream.data(), 1, stream.size(), file);
    std::fclose(file);
    found = cache.emplace(which, path).first;
  }
  return found->second;
}

// The whole library path: LZDecompressFile from a member on disk into a file.
void BM_LZDecompressFile(benchmark::State& state) {
  const auto which = static_cast<Input>(state.range(0));
  const std::string& member = MemberFile(which);
  const std::string out = TheScratch().Path("lib.out");
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    zan::lz::LZDecompressFile(member, out, nullptr, nullptr);
  }
  SetRate(state, Plain(which).size());
}

// The comparison point: the decoding loop written the plain way, one getc per input byte and
// one putc per output byte.
void StdioDecode(std::FILE* in, std::FILE* out) {
  unsigned char ring[4096] = {};
  unsigned r = 4078;
  unsigned flags = 0;
  int c;
  for (;;) {
    if (((flags >>= 1) & 0x100U) == 0) {
      if ((c = std::getc(in)) == EOF) {
        break;
      }
      flags = static_cast<unsigned>(c) | 0xFF00U;
    }
    if ((flags & 1U) != 0) {
      if ((c = std::getc(in)) == EOF) {
        break;
      }
      std::putc(c, out);
      ring[r] = static_cast<unsigned char>(c);
      r = (r + 1) & 4095U;
    } else {
      const int b1 = std::getc(in);
      if (b1 == EOF) {
        break;
      }
      const int b2 = std::getc(in);
      if (b2 == EOF) {
        break;
      }
      const unsigned p = static_cast<unsigned>(b1) | (static_cast<unsigned>(b2) & 0xF0U) << 4;
      const unsigned length = (static_cast<unsigned>(b2) & 0x0FU) + 3;
      for (unsigned k = 0; k < length; ++k) {
        c = ring[(p + k) & 4095U];
        std::putc(c, out);
        ring[r] = static_cast<unsigned char>(c);
        r = (r + 1) & 4095U;
      }
    }
  }
}

void BM_StdioDecodeFile(benchmark::State& state) {
  const auto which = static_cast<Input>(state.range(0));
  const std::string& member = MemberFile(which);
  const std::string out = TheScratch().Path("stdio.out");
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    std::FILE* in = std::fopen(member.c_str(), "rb");
    std::FILE* to = std::fopen(out.c_str(), "wb");
    std::fseek(in, zan::lz::kHeaderSize, SEEK_SET);
    StdioDecode(in, to);
    std::fclose(to);
    std::fclose(in);
  }
  SetRate(state, Plain(which).size());
}

void Inputs(benchmark::internal::Benchmark* b) {
  b->ArgName("input")->Arg(kImage)->Arg(kLargeHex)->Arg(kLargeRandom);
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_LZDecode)->Apply(Inputs);
// LZEncode places the keys of its dictionary on other cores: the encoders are timed by the
// clock on the wall (the rates too), and the CPU column is the whole process's, every thread's.
void EncodeInputs(benchmark::internal::Benchmark* b) {
  b->ArgName("input")->Arg(kImage)->Arg(kHex)->Arg(kLargeHex)->Arg(kMixed)->Arg(kLargeMixed);
  b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}

BENCHMARK(BM_LZEncode)->Apply(EncodeInputs);
BENCHMARK(BM_TreeEncode)->Apply(EncodeInputs);
BENCHMARK(BM_HashChainEncode)->Apply(EncodeInputs);
BENCHMARK(BM_LZDecompressFile)->Apply(Inputs);
BENCHMARK(BM_StdioDecodeFile)->Apply(Inputs);

}  // namespace

BENCHMARK_MAIN();
