/*
 * Checks how the fixed-size trailer at the end of a program file becomes the run's configuration.
 * Data moves through config_ in three steps that must run in order: ReadTrailer fills
 * TrailerBuffer from the file named by ExeName, ParseTrailer decodes the buffer into
 * TrailerConfig, and ApplyConfig derives Published and LanguageIndex. Some tests use a whole
 * program file, while others call DecodeTrailer and EncodeTrailer directly on hand-made bytes. The
 * remaining tests cover failing reads, a refused run folder and planted file names, and check
 * which files are left behind.
 */
#include "payload/trailer.h"
#include "payload/own_texts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "payload/catalogue.h"
#include "payload/config.h"
#include "payload/layout.h"
#include "payload/temp_files.h"
#include "payload_fixture.h"
#include "platform/file.h"

namespace zan::testing {
namespace {

using TrailerTest = PayloadTest;

// Lengths are stored low byte first: 0x72, 0xDA and 0x02 go to offsets 4 to 6, and offset 7 stays
// zero. Everything else is zero too, so BootLength is 0, Language is 0 and only the first country
// is set.
TrailerBytes ExampleTrailer() {
  TrailerBytes bytes{};
  bytes[4] = 186994 & 0xFF;  // MainLength 186994 = 0x0002DA72
  bytes[5] = (186994 >> 8) & 0xFF;
  bytes[6] = (186994 >> 16) & 0xFF;
  bytes[kTrailerCountries] = 1;
  return bytes;
}

std::string AsString(const TrailerBytes& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Writes a length byte followed by the text, without a terminator. The whole of area is copied
// whatever length says, so a test can leave bytes behind the stated end and prove that the decoder
// ignores them. The text must fit its field, as nothing here limits the copy.
void PutText(TrailerBytes& bytes, int offset, std::uint8_t length, const char* area) {
  bytes[offset] = length;
  std::memcpy(bytes.data() + offset + 1, area, std::strlen(area));
}

TEST_F(TrailerTest, ExampleTrailerFromTheEndOfTheProgramFile) {
  // The order matters, because the stretches are found by counting back from the end of the file:
  // leading bytes, sound piece, main member, trailer. There is no boot member, in keeping with a
  // BootLength of 0.
  const std::string program =
      RandomBytes(5000, 1) + SoundPiece() + RandomBytes(186994, 2) + AsString(ExampleTrailer());
  WriteFile(cwd_ / "program.exe", program);
  config_.ExeName = (cwd_ / "program.exe").string();

  EXPECT_TRUE(ReadTrailer(config_));
  EXPECT_EQ(config_.TrailerBuffer, ExampleTrailer());
  ParseTrailer(config_);
  ApplyConfig(config_);

  EXPECT_EQ(config_.TrailerConfig.BootLength, 0);
  EXPECT_EQ(config_.TrailerConfig.MainLength, 186994);
  EXPECT_EQ(config_.TrailerConfig.Language, 0);
  EXPECT_TRUE(config_.TrailerConfig.Countries[0]);
  for (int i = 1; i < kCountries; ++i) {
    EXPECT_FALSE(config_.TrailerConfig.Countries[i]) << i;
  }
  EXPECT_EQ(config_.LanguageIndex, 1);
  EXPECT_EQ(config_.Published.BootLength, 0);
  EXPECT_EQ(config_.Published.MainLength, 186994);

  const auto eof = static_cast<std::int64_t>(program.size());
  const auto main = MainStretch(eof, config_.Published.MainLength);
  ASSERT_TRUE(main.has_value());
  // 187187 is the 186994 bytes of the main member plus the 193 bytes of the trailer.
  EXPECT_EQ(eof - main->start, 187187);
  const auto sound = SoundStretch(eof, config_.Published.BootLength, config_.Published.MainLength);
  ASSERT_TRUE(sound.has_value());
  // With no boot member, the sound piece ends where the main member starts, so its length is
  // 215145 - 187187 = 27958 bytes.
  EXPECT_EQ(eof - sound->start, 215145);
  EXPECT_EQ(program.substr(static_cast<std::size_t>(sound->start), 4), "RIFF");

  // The copy through the temporary file leaves nothing behind.
  EXPECT_EQ(Names(cwd_), std::set<std::string>{"program.exe"});
}

TEST_F(TrailerTest, TextFieldsTakeOnlyTheirLengthFromTheirOwnArea) {
  TrailerBytes bytes{};
  // Length 5 over eight letters must give "ABCDE". The two zero lengths that follow must give
  // empty strings although their areas hold text.
  PutText(bytes, kTrailerBootModel, 5, "ABCDEFGH");
  PutText(bytes, kTrailerMainModel, 0, "IJKLMNOP");
  PutText(bytes, kTrailerBuiltFor, 0, "somebody");
  // A length beyond the capacity is cut: 200 for an 8-character area, 50 for the 49 of
  // ATI3Response, whose 50th byte never belongs to the value.
  PutText(bytes, kTrailerATI3Response, 50, "0123456789012345678901234567890123456789012345678X");
  TTrailerConfig config = DecodeTrailer(bytes);
  EXPECT_EQ(config.BootModel, "ABCDE");
  EXPECT_EQ(config.MainModel, "");
  EXPECT_EQ(config.BuiltFor, "");
  EXPECT_EQ(config.ATI3Response, "0123456789012345678901234567890123456789012345678");

  // The letters are still in place and only the length byte changes, so the value grows from
  // "ABCDE" to the full eight letters and no further.
  bytes[kTrailerBootModel] = 200;
  config = DecodeTrailer(bytes);
  EXPECT_EQ(config.BootModel, "ABCDEFGH");
  EXPECT_EQ(config.MainModel, "");
}

// A flag is true for the byte 1 alone, not for any nonzero byte: 2 and 0xFF must read as false,
// just like 0.
TEST_F(TrailerTest, OnlyTheValueOneSetsAFlag) {
  TrailerBytes bytes{};
  for (const std::uint8_t value : {0, 2, 0xFF}) {
    bytes[kTrailerIgnoreModel] = value;
    bytes[kTrailerCountries + 7] = value;
    const TTrailerConfig config = DecodeTrailer(bytes);
    EXPECT_FALSE(config.IgnoreModel) << int{value};
    EXPECT_FALSE(config.Countries[7]) << int{value};
  }
  bytes[kTrailerIgnoreModel] = 1;
  bytes[kTrailerCountries + 49] = 1;
  const TTrailerConfig config = DecodeTrailer(bytes);
  EXPECT_TRUE(config.IgnoreModel);
  EXPECT_TRUE(config.Countries[49]);
  EXPECT_FALSE(config.Countries[7]);
}

TEST_F(TrailerTest, LanguageSelectsTheColumn) {
  struct Case {
    std::uint8_t language;
    std::uint8_t index;
    const char* complete;
  };
  // Stored languages 0 to 4 select columns 1 to 5, so 2 gives column 3. Anything above, here 5 and
  // 255, falls back to column 1. Columns 4 and 5 share the same word, so only the check of
  // LanguageIndex tells them apart.
  const Case cases[] = {
      {0, 1, "Complete."}, {1, 2, "Fertig."},   {2, 3, "Termin\xE9."}, {3, 4, "Completo."},
      {4, 5, "Completo."}, {5, 1, "Complete."}, {255, 1, "Complete."},
  };
  for (const Case& c : cases) {
    ResetRunState();
    config_.TrailerBuffer[kTrailerLanguage] = c.language;
    ParseTrailer(config_);
    ApplyConfig(config_);
    EXPECT_EQ(config_.TrailerConfig.Language, c.language);
    EXPECT_EQ(config_.LanguageIndex, c.index) << int{c.language};
    EXPECT_EQ(TextLanguage(), c.index) << "the program's own texts follow it";
    EXPECT_EQ(CatalogueText(CatalogueRow::kComplete, config_.LanguageIndex), c.complete)
        << int{c.language};
  }
}

TEST_F(TrailerTest, UnreadableOrShortProgramFileLeavesTheBufferAndNoTemporaryFile) {
  TrailerBytes before{};
  for (std::size_t i = 0; i < before.size(); ++i) {
    // The cast keeps the low eight bits, so index 37 gives 259 - 256 = 3. The varied pattern makes
    // even a partial overwrite of the buffer show up in the comparison.
    before[i] = static_cast<std::uint8_t>(i * 7);
  }
  // One byte less than the 193 of a trailer, the longest file that is still too short.
  WriteFile(cwd_ / "short.exe", RandomBytes(192, 3));
  std::filesystem::create_directory(cwd_ / "folder.exe");
  for (const char* name : {"missing.exe", "short.exe", "folder.exe"}) {
    // Restored for each name, so that a failure with one file cannot hide behind or spill into the
    // next.
    config_.TrailerBuffer = before;
    config_.ExeName = (cwd_ / name).string();
    EXPECT_FALSE(ReadTrailer(config_)) << name;
    EXPECT_EQ(config_.TrailerBuffer, before) << name;
    EXPECT_EQ(Names(cwd_), (std::set<std::string>{"short.exe", "folder.exe"})) << name;
  }
  // At program start the buffer is all zero: an English build for no country.
  ResetRunState();
  config_.ExeName = (cwd_ / "missing.exe").string();
  EXPECT_FALSE(ReadTrailer(config_));
  // Parsing goes ahead after the failed read, because an all-zero buffer is itself a valid
  // trailer.
  ParseTrailer(config_);
  ApplyConfig(config_);
  EXPECT_EQ(config_.TrailerConfig.MainLength, 0);
  EXPECT_EQ(config_.LanguageIndex, 1);
  EXPECT_EQ(config_.TrailerConfig.ATI3Response, "");
}

// Without a folder for this run (a drive-C folder others may write, one that cannot be made)
// the trailer copy is kept in memory, so that start-up goes on; the member copy, which needs
// the folder, is where the refusal comes, naming it.
TEST_F(TrailerTest, WithoutARunFolderTheCopyIsKeptInMemoryAndTheMemberCopyIsRefused) {
  const std::string program =
      RandomBytes(5000, 1) + SoundPiece() + RandomBytes(186994, 2) + AsString(ExampleTrailer());
  WriteFile(cwd_ / "program.exe", program);
  WriteFile(cwd_ / "short.exe", RandomBytes(192, 3));
  // A regular file in the middle of a path makes creating a folder below it fail, for root as
  // well.
  WriteFile(root_ / "a-file", "not a folder");
  const struct {
    const char* what;
    std::filesystem::path drive_c;
    const char* refusal;
  } cases[] = {
      {"open to others", drive_c_, "may be written by other users"},
      {"cannot be made", root_ / "a-file" / "drive-c", "cannot be created"},
  };
  std::filesystem::create_directory(drive_c_);
  ::chmod(drive_c_.c_str(), 0777);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::setenv("ZANFLASH_DRIVE_C", c.drive_c.c_str(), 1);
    ResetRunState();
    config_.ExeName = (cwd_ / "program.exe").string();
    EXPECT_TRUE(ReadTrailer(config_));
    EXPECT_EQ(config_.TrailerBuffer, ExampleTrailer());
    ParseTrailer(config_);
    ApplyConfig(config_);
    EXPECT_EQ(config_.Published.MainLength, 186994);

    const TrailerBytes before = config_.TrailerBuffer;
    CloseRelease();
    config_.ExeName = (cwd_ / "short.exe").string();
    // The short file fails in the in-memory case too, and the buffer keeps what the good file put
    // there.
    EXPECT_FALSE(ReadTrailer(config_));
    EXPECT_EQ(config_.TrailerBuffer, before);

    CloseRelease();
    config_.ExeName = (cwd_ / "program.exe").string();
    try {
      MemberFiles files;
      ExtractMember(MemberKind::kMain, files, config_, [](const std::string&) {});
      ADD_FAILURE() << "the member was copied";
    } catch (const platform::FileError& error) {
      // The message must hold the folder's path followed directly by the reason, so the user
      // learns which folder was refused and why.
      EXPECT_NE(std::string(error.what()).find(c.drive_c.string() + " " + c.refusal),
                std::string::npos)
          << error.what();
    }
    EXPECT_EQ(Names(cwd_), (std::set<std::string>{"program.exe", "short.exe"}));
  }
  // The folder open to others was not used at all. Its mode and the environment variable are then
  // put back for whatever runs next.
  EXPECT_TRUE(Names(drive_c_).empty());
  ::chmod(drive_c_.c_str(), 0700);
  ::setenv("ZANFLASH_DRIVE_C", drive_c_.c_str(), 1);
}

TEST_F(TrailerTest, SameFileTwiceGivesTheSameConfiguration) {
  TTrailerConfig config;
  config.BootModel = "BM";
  config.MainModel = "MAINMODL";
  config.BuiltFor = "Built for somebody \xE9";
  config.ATI3Response = "ZAN56K";
  config.Language = 2;
  config.Countries[3] = config.Countries[24] = true;
  // config sets neither length: the two values of 4 expected below come from the sizes of "boot"
  // and "main", which ProgramBytes records in the trailer.
  WriteFile(cwd_ / "p.exe", ProgramBytes(100, SoundPiece(), "boot", "main", config));
  config_.ExeName = (cwd_ / "p.exe").string();

  TrailerBytes first_encoded{};
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(ReadTrailer(config_));
    ParseTrailer(config_);
    ApplyConfig(config_);
    // Encoding the parsed configuration lets one comparison cover all encoded fields, including
    // the countries that are not checked one by one below.
    const TrailerBytes encoded = EncodeTrailer(config_.TrailerConfig);
    if (run == 0) {
      first_encoded = encoded;
    } else {
      EXPECT_EQ(encoded, first_encoded);
    }
  }
  EXPECT_EQ(config_.TrailerConfig.BootLength, 4);
  EXPECT_EQ(config_.TrailerConfig.MainLength, 4);
  EXPECT_EQ(config_.TrailerConfig.BuiltFor, config.BuiltFor);
  EXPECT_EQ(config_.Published.ATI3Response, "ZAN56K");
  EXPECT_EQ(config_.Published.MainModel, "MAINMODL");
  EXPECT_EQ(config_.LanguageIndex, 3);
}

TEST_F(TrailerTest, LengthOfTwoToTheThirtyFirstIsAnOverflowError) {
  TrailerBytes bytes{};
  // Low byte first this is 0x7FFFFFFF, the largest value a signed 32-bit length can hold, and it
  // still decodes.
  bytes[0] = 0xFF;
  bytes[1] = 0xFF;
  bytes[2] = 0xFF;
  bytes[3] = 0x7F;
  EXPECT_EQ(DecodeTrailer(bytes).BootLength, 0x7FFFFFFF);

  // A marker in the old configuration: ParseTrailer must throw before it replaces any of it.
  config_.TrailerConfig.ATI3Response = "kept";
  config_.TrailerBuffer = {};
  config_.TrailerBuffer[7] = 0x80;  // MainLength 2^31
  EXPECT_THROW(ParseTrailer(config_), EIntOverflow);
  EXPECT_EQ(config_.TrailerConfig.ATI3Response, "kept");
  config_.TrailerBuffer = {};
  config_.TrailerBuffer[3] = 0xFF;  // BootLength above 2^31
  EXPECT_THROW(ParseTrailer(config_), EIntOverflow);
}

// The encoder is stricter than the decoder: a text beyond its capacity is an error here, whereas
// DecodeTrailer cuts it.
TEST_F(TrailerTest, EncoderWritesTheLayoutAndRefusesLongTexts) {
  TTrailerConfig config;
  config.BootLength = 0x01020304;
  config.MainLength = 186994;
  config.BootModel = "12345678";
  config.ATI3Response = std::string(49, 'a');
  config.IgnoreModel = true;
  config.Language = 4;
  config.Countries[0] = true;
  const TrailerBytes bytes = EncodeTrailer(config);
  // 0x01020304 is written low byte first, so offset 0 holds 0x04 and offset 3 holds 0x01.
  EXPECT_EQ(bytes[0], 0x04);
  EXPECT_EQ(bytes[3], 0x01);
  EXPECT_EQ(bytes[kTrailerBootModel], 8);
  EXPECT_EQ(bytes[kTrailerATI3Response], 49);
  EXPECT_EQ(bytes[kTrailerATI3Response + 50], 0);  // the 50th byte of the area stays empty
  EXPECT_EQ(bytes[kTrailerIgnoreModel], 1);
  EXPECT_EQ(bytes[kTrailerLanguage], 4);
  EXPECT_EQ(bytes[kTrailerCountries], 1);
  // These thirteen bytes must be written as zero.
  for (int offset = 129; offset < 142; ++offset) {
    EXPECT_EQ(bytes[offset], 0) << offset;
  }
  const TTrailerConfig decoded = DecodeTrailer(bytes);
  EXPECT_EQ(decoded.BootLength, config.BootLength);
  EXPECT_EQ(decoded.ATI3Response, config.ATI3Response);

  // Each length is one more than its field can hold: 9 against 8, 51 against 50, and 50 against 49
  // for ATI3Response. The pointer to member lets one loop spoil a single field at a time in an
  // otherwise default configuration.
  const struct {
    std::string TTrailerConfig::*field;
    std::size_t too_long;
  } long_texts[] = {{&TTrailerConfig::BootModel, 9},
                    {&TTrailerConfig::MainModel, 9},
                    {&TTrailerConfig::BuiltFor, 51},
                    {&TTrailerConfig::ATI3Response, 50}};
  for (const auto& text : long_texts) {
    TTrailerConfig bad;
    bad.*text.field = std::string(text.too_long, 'x');
    EXPECT_THROW(EncodeTrailer(bad), std::invalid_argument) << text.too_long;
  }
  TTrailerConfig negative;
  // The length fields are signed, so a negative value can be set and has to be refused.
  negative.MainLength = -1;
  EXPECT_THROW(EncodeTrailer(negative), std::invalid_argument);
}

// The trailer copy is made in the run's own folder: names planted in the current directory are
// never touched, and a left-over in the run folder is replaced, not written through.
TEST_F(TrailerTest, TrailerCopyNeverTouchesPlantedNames) {
  WriteFile(cwd_ / "p.exe", ProgramBytes(10, SoundPiece(), "", "m", TTrailerConfig{}));
  WriteFile(root_ / "victim", "precious");
  ::chmod((root_ / "victim").c_str(), 0600);
  // Both planted names lead to the victim: a hard link in the current directory and a symbolic
  // link in the run folder. Writing through either one would change its content, and a chmod its
  // mode.
  std::filesystem::create_hard_link(root_ / "victim", cwd_ / kTrailerCopyName);
  std::filesystem::create_symlink(root_ / "victim", Run() / kTrailerCopyName);
  config_.ExeName = (cwd_ / "p.exe").string();
  EXPECT_TRUE(ReadTrailer(config_));
  EXPECT_EQ(ReadFile(root_ / "victim"), "precious");
  EXPECT_EQ(Mode(root_ / "victim"), 0600U);
  // exists() follows symbolic links and the victim is still there, so false proves that the link
  // itself is gone.
  EXPECT_FALSE(std::filesystem::exists(Run() / kTrailerCopyName));

  // A FIFO under the name neither blocks nor is read.
  ASSERT_EQ(::mkfifo((Run() / kTrailerCopyName).c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits for a writer, so a read through the planted name
  // would hang the test here.
  EXPECT_TRUE(ReadTrailer(config_));
  EXPECT_TRUE(Names(Run()).empty());
}

}  // namespace
}  // namespace zan::testing
