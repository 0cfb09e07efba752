/*
 * Test fixtures and input data for the LZ coder. TempDir and FileSizeLimit change disk or process
 * state in the constructor and undo it in the destructor. StreamBuilder and ReferenceDecode write
 * and read the stream format without the engine, which gives its decoder something to be compared
 * with. DecodeInMemory and EncodeInMemory both wire a new engine to vectors through
 * ConnectToMemory, call StartCoding, then run the loop. The generators are seeded, so the same
 * arguments give the same bytes.
 */
#include "tests/lz/lz_test_support.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace zan::lz::test {

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  // SIGXFSZ ends the process by default, so it is ignored before the limit drops; a write past the
  // bound then returns an error.
  saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  saved_soft_ = limit.rlim_cur;
  // Only the soft limit moves, so the destructor can raise it again without privileges. A value
  // above the hard limit makes setrlimit fail.
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
    throw std::runtime_error("setrlimit failed");
  }
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  // The limit goes back before the handler does, so the lowered limit is not in force once the
  // signal can act again.
  limit.rlim_cur = static_cast<rlim_t>(saved_soft_);
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, saved_handler_);
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zan-lz-test-XXXXXX";
  // mkdtemp overwrites the six X characters in place, so path_ is taken from pattern only after
  // the call.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload reports failure without throwing; an exception leaving a destructor
  // would terminate the process.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::List() const {
  return ListFolder(path_);
}

std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, so sorting makes the list comparable.
  std::sort(names.begin(), names.end());
  return names;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
}

std::time_t ModificationTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    throw std::runtime_error("cannot stat " + path);
  }
  return st.st_mtime;
}

Bytes ToBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Opens a group after every eight items; the count starts at 8, so the first item opens one too.
// The flag byte is added as 0 and patched through its index, lowest bit first, 1 meaning a
// literal. Literal, reference, literal gives 0x05.
void StreamBuilder::StartItem(bool literal) {
  if (items_in_group_ == 8) {
    flag_index_ = bytes_.size();
    bytes_.push_back(0);
    items_in_group_ = 0;
  }
  if (literal) {
    bytes_[flag_index_] = static_cast<std::uint8_t>(bytes_[flag_index_] | 1U << items_in_group_);
  }
  ++items_in_group_;
}

StreamBuilder& StreamBuilder::Literal(std::uint8_t c) {
  StartItem(true);
  bytes_.push_back(c);
  return *this;
}

StreamBuilder& StreamBuilder::Literals(const std::string& text) {
  for (const char c : text) {
    Literal(static_cast<std::uint8_t>(c));
  }
  return *this;
}

// position is a ring slot from 0 to 4095, not a distance back, and length must be 3 to 18 to fit
// four bits. Position 4078 (0xFEE) with length 5 becomes 0xEE, 0xF2.
StreamBuilder& StreamBuilder::Reference(int position, int length) {
  StartItem(false);
  bytes_.push_back(static_cast<std::uint8_t>(position & 0xFF));
  bytes_.push_back(static_cast<std::uint8_t>((position >> 4 & 0xF0) | (length - 3)));
  return *this;
}

// Ends wherever the input runs out: a truncated stream yields what was decoded so far, and a
// reference missing its second byte is dropped.
Bytes ReferenceDecode(const Bytes& stream) {
  std::vector<std::uint8_t> ring(4096, 0);
  Bytes out;
  std::size_t at = 0;
  unsigned r = 4078;
  unsigned flags = 0;
  for (;;) {
    flags >>= 1;
    // The ones set above bit 7 count the items: after eight shifts none is left there and a new
    // flag byte is due. Starting from 0 loads the first one at once.
    if ((flags & 0xFF00U) == 0) {
      if (at >= stream.size()) {
        break;
      }
      flags = stream[at++] | 0xFF00U;
    }
    if (at >= stream.size()) {
      break;
    }
    const std::uint8_t c = stream[at++];
    if ((flags & 1U) != 0) {
      ring[r] = c;
      r = (r + 1) % 4096;
      out.push_back(c);
      continue;
    }
    if (at >= stream.size()) {
      break;
    }
    const std::uint8_t b2 = stream[at++];
    const unsigned p = c + 256U * (b2 >> 4);
    const unsigned length = (b2 & 0x0FU) + 3;
    for (unsigned k = 0; k < length; ++k) {
      // Source and destination may overlap, so each byte must be stored before the next is read.
      // After an 'A' in slot 4078, a reference to 4078 with length 5 yields five more.
      const std::uint8_t b = ring[(p + k) % 4096];
      ring[r] = b;
      r = (r + 1) % 4096;
      out.push_back(b);
    }
  }
  return out;
}

namespace {

// Points an engine's block reader at bytes in memory and its writer at a vector.
void ConnectToMemory(LZEngine& engine, const Bytes& input, std::size_t chunk, Bytes& output,
                     std::vector<std::int32_t>* block_counts) {
  // Shared ownership keeps the read offset alive after this function returns, and common to all
  // copies of the callback. input and output are captured by reference and must outlive the
  // coding.
  auto position = std::make_shared<std::size_t>(0);
  engine.BlockReader = [&input, chunk, position](std::uint8_t* buffer) {
    std::size_t n = std::min<std::size_t>(kBlockSize, input.size() - *position);
    if (chunk != 0) {
      n = std::min(n, chunk);
    }
    if (n != 0) {
      std::memcpy(buffer, input.data() + *position, n);
    }
    *position += n;
    return static_cast<std::int32_t>(n);
  };
  engine.BlockWriter = [&output, block_counts](const std::uint8_t* buffer, std::int32_t count) {
    output.insert(output.end(), buffer, buffer + count);
    if (block_counts != nullptr) {
      block_counts->push_back(count);
    }
    return count;
  };
}

}  // namespace

Bytes DecodeInMemory(const Bytes& stream, std::size_t chunk,
                     std::vector<std::int32_t>* block_counts) {
  LZEngine engine;
  Bytes output;
  ConnectToMemory(engine, stream, chunk, output, block_counts);
  engine.StartCoding();
  LZDecode(engine);
  return output;
}

Bytes EncodeInMemory(const Bytes& data, std::size_t chunk, void (*loop)(LZEngine&)) {
  LZEngine engine;
  Bytes output;
  ConnectToMemory(engine, data, chunk, output, nullptr);
  engine.StartCoding();
  loop(engine);
  return output;
}

TLZHeader MemberHeader(const std::string& name, std::int32_t uncompressed_size,
                       std::uint32_t dos_date) {
  TLZHeader header;
  header.FileName = name;
  header.UncompressedSize = uncompressed_size;
  header.FileDate = dos_date;
  header.Version = "0";
  return header;
}

Bytes MemberBytes(const TLZHeader& header, const Bytes& stream) {
  // The size is set on a copy, before Encode, so the caller's header stays unchanged.
  TLZHeader with_size = header;
  with_size.CompressedSize = static_cast<std::int32_t>(stream.size());
  const HeaderBytes head = with_size.Encode();
  Bytes bytes(head.size() + stream.size());
  std::copy(head.begin(), head.end(), bytes.begin());
  std::copy(stream.begin(), stream.end(), bytes.begin() + kHeaderSize);
  return bytes;
}

Bytes RandomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(n);
  for (auto& b : bytes) {
    b = static_cast<std::uint8_t>(random());
  }
  return bytes;
}

// The result is the end record alone for approx_size up to 13; otherwise it reaches approx_size
// and passes it by at most 44 characters. For 100, two 45-character records and the 13-character
// end record make 103.
std::string IntelHexText(std::size_t approx_size, std::uint32_t seed) {
  std::mt19937 random(seed);
  // A small vocabulary of "instructions" with operands, and stretches of erased flash, so that
  // the text repeats the way firmware images do.
  std::vector<Bytes> words;
  for (int i = 0; i < 48; ++i) {
    Bytes word(1 + random() % 4);
    for (auto& b : word) {
      b = static_cast<std::uint8_t>(random());
    }
    words.push_back(word);
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  std::uint32_t address = 0;
  Bytes record;
  while (text.size() + 13 < approx_size) {
    record.clear();
    const bool erased = random() % 16 == 0;
    while (record.size() < 16) {
      if (erased) {
        record.push_back(0xFF);
        continue;
      }
      const Bytes& word = words[random() % words.size()];
      for (std::size_t i = 0; i < word.size() && record.size() < 16; ++i) {
        // About one byte in eight is replaced by a random one, which breaks up the repeats.
        record.push_back(random() % 8 == 0 ? static_cast<std::uint8_t>(random()) : word[i]);
      }
    }
    std::uint8_t sum = 0;
    std::string line = ":";
    const auto put = [&](std::uint8_t b) {
      sum = static_cast<std::uint8_t>(sum + b);
      line += kHex[b >> 4];
      line += kHex[b & 15];
    };
    put(16);
    put(static_cast<std::uint8_t>(address >> 8));
    put(static_cast<std::uint8_t>(address));
    put(0);
    for (const std::uint8_t b : record) {
      put(b);
    }
    // The checksum brings the record's byte sum to 0 modulo 256; in the end record, 00 00 00 01
    // gives FF.
    put(static_cast<std::uint8_t>(-sum));
    line += "\r\n";
    text += line;
    // The address field has 16 bits, so after 4096 records it starts again at 0.
    address = (address + 16) & 0xFFFF;
  }
  text += ":00000001FF\r\n";
  return text;
}

}  // namespace zan::lz::test
