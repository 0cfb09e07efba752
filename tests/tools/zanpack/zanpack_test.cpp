// zanpack compress and expand through the built program: exit status, what goes where.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "tests/lz/lz_test_support.h"
#include "zan_version.h"

namespace zan::lz::test {
namespace {

// Runs the built zanpack through the shell, case by case, and checks its exit status, its two
// output streams and the files it leaves in a temporary folder. RunZanpack sends stdout and stderr
// to two files in that folder, reads them into an Outcome and deletes them, so Others can then
// show whether a run left anything unexpected. The expected statuses follow one scheme: 0 for
// success, 1 for an operation that failed, 2 for bad usage. GoogleTest builds a new fixture for
// each test, but the cases within a test share its folder, so loops delete what a case wrote
// before the next one looks.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

class ZanpackCommand : public ::testing::Test {
 protected:
  // Runs zanpack with the arguments (each quoted), in the test's folder; with a file-size limit
  // (a multiple of 512 bytes) no file it writes can grow beyond it, as on a full disk.
  // `lang` is the locale it runs in (LC_ALL and LC_MESSAGES unset), when given.
  Outcome RunZanpack(const std::vector<std::string>& args, std::size_t file_size_limit = 0,
                     const std::string& lang = std::string()) {
    // The cd makes relative arguments such as "a.lz" resolve in the test's folder; with && a
    // failed cd or ulimit stops the command before zanpack starts.
    std::string command = "cd '" + dir.path() + "' && ";
    if (file_size_limit != 0) {
      // The shell counts this limit in blocks of 512 bytes: 64 * 1024 becomes 128. A limit below
      // 512 would round down to 0 and forbid writing even one byte.
      command += "ulimit -f " + std::to_string(file_size_limit / 512) + " && ";
    }
    if (!lang.empty()) {
      // Assignments in front of a command hold for that command alone, so they must stand right
      // before the program. LC_ALL and LC_MESSAGES outrank LANG, but count as unset when empty,
      // which lets LANG decide.
      command += "LC_ALL= LC_MESSAGES= LANG='" + lang + "' ";
    }
    // ZANPACK_PATH has to be a string literal: the compiler joins it with the quotes on either
    // side.
    command += "'" ZANPACK_PATH "'";
    for (const std::string& arg : args) {
      // The quotes keep an empty argument as an argument of its own, which the {"expand", ""} case
      // relies on. An argument must not contain a single quote, since that would end the quoting.
      command += " '" + arg + "'";
    }
    // The redirections belong to zanpack alone; a message from cd or ulimit goes to the test's own
    // stderr. The shell opens these paths after the cd, so the folder's path must be absolute.
    command += " >'" + (dir / ".out") + "' 2>'" + (dir / ".err") + "'";
    const int raw = std::system(command.c_str());
    // -1 stands for a shell that did not exit normally or could not be started; it matches no
    // status a test expects. Both texts are read here, before the files are deleted.
    Outcome run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Text(dir / ".out"), Text(dir / ".err")};
    platform::DeleteFile(dir / ".out");
    platform::DeleteFile(dir / ".err");
    return run;
  }
  static std::string Text(const std::string& path) {
    const Bytes bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
  }
  // The names in the test's folder other than those given.
  std::vector<std::string> Others(const std::vector<std::string>& known) const {
    // Works one way only: a known name that is absent from the folder is not reported. An empty
    // result means nothing extra is there, not that the known files still are.
    std::vector<std::string> others;
    for (const std::string& name : dir.List()) {
      if (std::find(known.begin(), known.end(), name) == known.end()) {
        others.push_back(name);
      }
    }
    return others;
  }
  static int Lines(const std::string& text) {
    // Counts line ends, so a message without its final newline gives 0 and fails a check for one
    // line.
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }

  TempDir dir;
};

TEST_F(ZanpackCommand, HelpDescribesEveryCommand) {
  const Outcome run = RunZanpack({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* text :
       {"build --program FILE", "info FILE", "compress IN OUT", "expand IN [OUT]", "Exit status"}) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(run.err, "");
}

TEST_F(ZanpackCommand, BadUsageExitsWithTwo) {
  // None of the named files exist, so status 2 instead of 1 also shows that the command line is
  // judged before a file is opened. --version among a command's options is bad usage, unlike
  // --help, which is accepted there.
  const std::vector<std::vector<std::string>> cases = {{},
                                                       {"unpack", "a"},
                                                       {"compress", "a"},
                                                       {"compress", "a", "b", "c"},
                                                       {"expand"},
                                                       {"expand", "a", "b", "c"},
                                                       {"expand", "--force", "a"},
                                                       {"info", "-x", "a"},
                                                       {"compress", "--version", "a", "b"},
                                                       {"--bogus", "info", "a"},
                                                       {"expand", ""}};
  for (const auto& args : cases) {
    const Outcome run = RunZanpack(args);
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
  }
}

TEST_F(ZanpackCommand, CompressAndExpandRoundTrip) {
  const Bytes hex = ToBytes(IntelHexText(50000, 21));
  WriteFile(dir / "AK_ZAN_K.HEX", hex);
  Outcome run = RunZanpack({"compress", "AK_ZAN_K.HEX", "AK_ZAN_K.HE~"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The member records the name of its input, not its own; the expand without OUT below depends on
  // that.
  EXPECT_EQ(StoredFileName(dir / "AK_ZAN_K.HE~"), "AK_ZAN_K.HEX");

  run = RunZanpack({"expand", "AK_ZAN_K.HE~", "copy.hex"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "copy.hex"), hex);

  // Without OUT the stored name decides, in IN's folder.
  ASSERT_TRUE(platform::DeleteFile(dir / "AK_ZAN_K.HEX"));
  // With the original deleted, the file read back below can only come from this run.
  run = RunZanpack({"expand", "AK_ZAN_K.HE~"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "AK_ZAN_K.HEX"), hex);
  // IN was given as a bare name, yet the output is reported with its folder's full path.
  EXPECT_NE(run.out.find(dir / "AK_ZAN_K.HEX"), std::string::npos) << run.out;
}

TEST_F(ZanpackCommand, FailuresExitWithOneAndOneLine) {
  WriteFile(dir / "plain.txt", ToBytes("text"));
  const std::vector<std::vector<std::string>> cases = {
      {"expand", "missing.hex", "out"},
      {"expand", "plain.txt"},  // a plain file's stored name is its own
      {"compress", "missing", "out"},
      {"compress", "plain.txt", "./plain.txt"},
  };
  for (const auto& args : cases) {
    const Outcome run = RunZanpack(args);
    EXPECT_EQ(run.status, 1) << ::testing::PrintToString(args);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    // A reverse search starting at position 0 can match only there, so this checks that the
    // message begins with the prefix.
    EXPECT_EQ(run.err.rfind("zanpack: ", 0), 0U) << run.err;
  }
  // Two of the cases would have written plain.txt onto itself.
  EXPECT_EQ(ReadFile(dir / "plain.txt"), ToBytes("text"));
}

// zanpack runs before any release exists: its bad usage and its failures follow the locale,
// word for word in German; its English stays as it was.
TEST_F(ZanpackCommand, UsageAndFailuresSpeakTheLocale_sLanguage) {
  WriteFile(dir / "plain.txt", ToBytes("text"));
  // The first record's bytes add up to 04 + 01 + 02 + 03 + 04 = 0E, so its checksum has to be 100
  // - 0E = F2 in hex. The F3 written here gives the message expected below.
  WriteFile(dir / "bad.hex", ToBytes(":0400000001020304F3\n:00000001FF\n"));
  // The order of checks matters in some cases. --country 77 is refused as usage although p and m
  // do not exist. The last case keeps the bad checksum of the one before and adds --sound, and the
  // message must be about the sound file, so that error has to be reported first.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* german;
    const char* english;
  } cases[] = {
      {{"--bogus"},
       2,
       "zanpack: unbekannte Option '--bogus' (siehe --help)\n",
       "zanpack: unknown option '--bogus' (try --help)\n"},
      {{},
       2,
       "zanpack: kein Befehl angegeben (siehe --help)\n",
       "zanpack: no command given (try --help)\n"},
      {{"pack"},
       2,
       "zanpack: unbekannter Befehl 'pack' (siehe --help)\n",
       "zanpack: unknown command 'pack' (try --help)\n"},
      {{"compress", "a"},
       2,
       "zanpack: Aufruf: zanpack compress IN OUT (siehe --help)\n",
       "zanpack: usage: zanpack compress IN OUT (try --help)\n"},
      {{"info"},
       2,
       "zanpack: info: FILE ist erforderlich (siehe --help)\n",
       "zanpack: info: FILE is required (try --help)\n"},
      {{"build", "--main", "m.hex"},
       2,
       "zanpack: build: --program ist erforderlich (siehe --help)\n",
       "zanpack: build: --program is required (try --help)\n"},
      {{"build", "--program", "p", "--main", "m", "--ati3", "A", "-o", "out", "--country", "77"},
       2,
       "zanpack: build: --country nimmt einen Index von 0 bis 49, nicht '77' (siehe --help)\n",
       "zanpack: build: --country takes an index from 0 to 49, not '77' (try --help)\n"},
      {{"compress", "missing.txt", "out.lz"},
       1,
       "zanpack: compress: missing.txt kann nicht geöffnet werden: Datei oder Ordner nicht "
       "gefunden\n",
       "zanpack: compress: cannot open missing.txt: No such file or directory\n"},
      {{"compress", "plain.txt", "."},
       1,
       "zanpack: compress: . ist vorhanden und ist ein Ordner, keine reguläre Datei: Es bleibt "
       "unverändert\n",
       "zanpack: compress: . exists and is a folder, not a regular file: it is left alone\n"},
      {{"build", "--program", "plain.txt", "--main", "bad.hex", "--ati3", "A", "-o", "out.exe",
        "--country", "0", "--main-model", "M"},
       1,
       "zanpack: build: bad.hex:1: Prüfsumme F3 sollte F2 sein\n",
       "zanpack: build: bad.hex:1: checksum F3 should be F2\n"},
      {{"build", "--program", "plain.txt", "--main", "bad.hex", "--ati3", "A", "-o", "out.exe",
        "--country", "0", "--main-model", "M", "--sound", "plain.txt"},
       1,
       "zanpack: build: plain.txt: keine RIFF-WAVE-Datei\n",
       "zanpack: build: plain.txt: not a RIFF WAVE file\n"},
  };
  for (const auto& c : cases) {
    // The 0 sets no file-size limit; it is passed only to reach the locale argument.
    const Outcome german = RunZanpack(c.args, 0, "de_DE.UTF-8");
    EXPECT_EQ(german.status, c.status) << ::testing::PrintToString(c.args);
    EXPECT_EQ(german.err, c.german) << ::testing::PrintToString(c.args);
    const Outcome english = RunZanpack(c.args, 0, "C.UTF-8");
    EXPECT_EQ(english.status, c.status) << ::testing::PrintToString(c.args);
    EXPECT_EQ(english.err, c.english) << ::testing::PrintToString(c.args);
  }
  // --help and --version stay English everywhere.
  EXPECT_EQ(RunZanpack({"--help"}, 0, "de_DE.UTF-8").out, RunZanpack({"--help"}, 0, "C.UTF-8").out);
  EXPECT_EQ(ReadFile(dir / "plain.txt"), ToBytes("text"));
}

TEST_F(ZanpackCommand, VersionIsOneLine) {
  for (const char* option : {"--version", "-V"}) {
    const Outcome run = RunZanpack({option});
    EXPECT_EQ(run.status, 0) << option;
    // Compares with the version this test was compiled with, so a zanpack built from another
    // version fails here.
    EXPECT_EQ(run.out, "zanpack " + std::string(kZanVersion) + "\n") << option;
    EXPECT_EQ(run.err, "") << option;
  }
}

// -h and --help, before a command or among its options, all print the one help.
TEST_F(ZanpackCommand, HelpInEveryPlace) {
  const std::string help = RunZanpack({"--help"}).out;
  EXPECT_NE(help.find("  -h, --help "), std::string::npos) << help;
  EXPECT_NE(help.find("  -V, --version "), std::string::npos) << help;
  // Two of these lack something their command requires: build has no --program and info no FILE.
  // Help must win over those checks and still exit with 0.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-h"}, {"build", "--main", "x", "-h"}, {"expand", "--help"}, {"info", "-h"}}) {
    const Outcome run = RunZanpack(args);
    EXPECT_EQ(run.status, 0) << ::testing::PrintToString(args);
    EXPECT_EQ(run.out, help) << ::testing::PrintToString(args);
  }
}

// A disk that fills up is an error naming OUT and the reason; OUT is left as it was (absent, or
// the old file), and no temporary file stays behind.
TEST_F(ZanpackCommand, AFullDiskWritesNothing) {
  const Bytes hex = ToBytes(IntelHexText(300000, 22));
  WriteFile(dir / "big.hex", hex);
  ASSERT_EQ(RunZanpack({"compress", "big.hex", "big.lz"}).status, 0);
  const Bytes member = ReadFile(dir / "big.lz");
  // The member must be larger than the 64 KiB limit used below, or the compress case would never
  // reach it.
  ASSERT_GT(member.size(), 64U * 1024);
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"compress", "big.hex", "new.lz"}, "new.lz"},
      {{"expand", "big.lz", "new.hex"}, "new.hex"},
  };
  for (const auto& c : cases) {
    for (const bool existed : {false, true}) {
      SCOPED_TRACE(c.out + (existed ? " over an old file" : ""));
      if (existed) {
        WriteFile(dir / c.out, ToBytes("old"));
      }
      // Writing past the limit raises SIGXFSZ, which ends a process by default. Status 1 and the
      // "File too large" reason therefore need zanpack to survive the signal and see the write
      // fail. Reading is not limited, so the large inputs still open.
      const Outcome run = RunZanpack(c.args, 64 * 1024);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(Lines(run.err), 1) << run.err;
      EXPECT_NE(run.err.find("cannot write " + c.out + ": File too large"), std::string::npos)
          << run.err;
      EXPECT_EQ(run.out, "");
      // A leftover temporary file would appear here as an extra name, with or without an old OUT.
      EXPECT_EQ(Others({"big.hex", "big.lz"}),
                existed ? std::vector<std::string>{c.out} : std::vector<std::string>{});
      if (existed) {
        EXPECT_EQ(ReadFile(dir / c.out), ToBytes("old"));
        // Otherwise this case's OUT would show up among the next case's unexpected files.
        ASSERT_TRUE(platform::DeleteFile(dir / c.out));
      }
    }
  }
  // Without the limit the same commands succeed.
  EXPECT_EQ(RunZanpack({"expand", "big.lz", "new.hex"}).status, 0);
  EXPECT_EQ(ReadFile(dir / "new.hex"), hex);
}

// A member cut short, or whose stream runs past its header's size, is damaged: exit 1 and no
// output; an old OUT stays.
TEST_F(ZanpackCommand, DamagedMembersAreNotExpanded) {
  const Bytes hex = ToBytes(IntelHexText(80000, 23));
  WriteFile(dir / "a.hex", hex);
  ASSERT_EQ(RunZanpack({"compress", "a.hex", "a.lz"}).status, 0);
  const Bytes member = ReadFile(dir / "a.lz");
  Bytes half(member.begin(), member.begin() + static_cast<std::ptrdiff_t>(member.size() / 2));
  Bytes longer = member;
  // Only the header changes; the stream stays whole, so expanding reaches the stated size with
  // output still to come.
  longer[13] = static_cast<std::uint8_t>(longer[13] - 1);  // UncompressedSize one too small
  const struct {
    const char* what;
    Bytes bytes;
    const char* says;
  } cases[] = {
      {"cut in half", half, "ends after"},
      {"runs past its size", longer, "expands to more than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "bad.lz", c.bytes);
    // Each damaged member is expanded twice: first with no OUT, to show that no partial file
    // appears, then over an old one, to show that it is not replaced.
    Outcome run = RunZanpack({"expand", "bad.lz", "out.hex"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(Others({"a.hex", "a.lz", "bad.lz"}), std::vector<std::string>{});
    WriteFile(dir / "out.hex", ToBytes("old"));
    run = RunZanpack({"expand", "bad.lz", "out.hex"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadFile(dir / "out.hex"), ToBytes("old"));
    ASSERT_TRUE(platform::DeleteFile(dir / "out.hex"));
  }
}

// One file under two names is refused, whatever the names look like; two names that differ in
// letter case are two files.
TEST_F(ZanpackCommand, TheSameFileByAnotherNameIsRefused) {
  const Bytes hex = ToBytes(IntelHexText(20000, 24));
  WriteFile(dir / "y.hex", hex);
  ASSERT_EQ(RunZanpack({"compress", "y.hex", "a.lz"}).status, 0);
  const Bytes member = ReadFile(dir / "a.lz");
  // d leads back to the folder itself, so d/a.lz and a.lz are one file reached by two paths.
  ASSERT_EQ(::symlink(".", (dir / "d").c_str()), 0);
  // A hard link has no path to resolve back to the other name; only the identity of the file
  // itself shows that y.hex and y2.hex are the same.
  ASSERT_EQ(::link((dir / "y.hex").c_str(), (dir / "y2.hex").c_str()), 0);
  const std::vector<std::vector<std::string>> cases = {
      {"expand", "a.lz", "d/a.lz"},
      {"compress", "y.hex", "y2.hex"},
      {"compress", "y.hex", "d/y.hex"},
      {"expand", "y.hex", "y2.hex"},
  };
  for (const auto& args : cases) {
    const Outcome run = RunZanpack(args);
    EXPECT_EQ(run.status, 1) << ::testing::PrintToString(args);
    EXPECT_NE(run.err.find("specified for both Input and Output"), std::string::npos) << run.err;
  }
  EXPECT_EQ(ReadFile(dir / "a.lz"), member);
  EXPECT_EQ(ReadFile(dir / "y.hex"), hex);
  EXPECT_EQ(Others({"a.lz", "d", "y.hex", "y2.hex"}), std::vector<std::string>{});

  // Needs a file system that distinguishes letter case; elsewhere z.lz would be this very file.
  WriteFile(dir / "Z.lz", ToBytes("upper"));
  EXPECT_EQ(RunZanpack({"expand", "a.lz", "z.lz"}).status, 0);
  EXPECT_EQ(ReadFile(dir / "Z.lz"), ToBytes("upper"));
  EXPECT_EQ(ReadFile(dir / "z.lz"), hex);
}

// Without OUT only a plain stored name names the output; any other is refused with a request
// for OUT, its control bytes escaped on stderr, and nothing is written.
TEST_F(ZanpackCommand, StoredNamesThatAreNoPlainFileNamesAskForOut) {
  const Bytes hex = ToBytes(IntelHexText(5000, 25));
  WriteFile(dir / "image.hex", hex);
  ASSERT_EQ(RunZanpack({"compress", "image.hex", "update.lz"}).status, 0);
  const Bytes member = ReadFile(dir / "update.lz");
  // The first crafted name points at this file, so a run that trusted the stored name would
  // overwrite it.
  WriteFile(dir / ".bashrc", ToBytes("keep"));
  const std::string names[] = {".bashrc",   "\x1b]0;owned\a", "a\nb", "x\x9d.hex",
                               "../up.hex", "/etc/x",         "."};
  for (const std::string& name : names) {
    SCOPED_TRACE(::testing::PrintToString(name));
    Bytes crafted = member;
    // Byte 0 of a member holds the length of the name and the text starts at byte 1. The rest of
    // the old name stays behind a shorter one: after "a\nb" the bytes "ge.hex" of image.hex
    // remain, and the length of 3 must exclude them.
    crafted[0] = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), crafted.begin() + 1);
    WriteFile(dir / "update.lz", crafted);
    const Outcome run = RunZanpack({"expand", "update.lz"});
    EXPECT_EQ(run.status, 1);
    // For "a\nb" this also proves that the newline was escaped, as a raw one would make a second
    // line.
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("name the output"), std::string::npos) << run.err;
    EXPECT_EQ(std::count_if(run.err.begin(), run.err.end(),
                            [](char c) { return c == '\x1b' || c == '\a'; }),
              0);
    EXPECT_EQ(Others({".bashrc", "image.hex", "update.lz"}), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(dir / ".bashrc"), ToBytes("keep"));
    // Named, the output is written.
    EXPECT_EQ(RunZanpack({"expand", "update.lz", "named.hex"}).status, 0);
    EXPECT_EQ(ReadFile(dir / "named.hex"), hex);
    ASSERT_TRUE(platform::DeleteFile(dir / "named.hex"));
  }
  // A Windows-1252 name is a plain one: the output gets it in UTF-8.
  Bytes crafted = member;
  // The single byte E4 becomes the two bytes C3 A4, so the 9 stored bytes give a file name of 10.
  const std::string name = "Ger\xe4t.hex";
  crafted[0] = static_cast<std::uint8_t>(name.size());
  std::copy(name.begin(), name.end(), crafted.begin() + 1);
  WriteFile(dir / "update.lz", crafted);
  const Outcome run = RunZanpack({"expand", "update.lz"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "Ger\xc3\xa4t.hex"), hex);
  EXPECT_EQ(Others({".bashrc", "image.hex", "update.lz"}),
            std::vector<std::string>{"Ger\xc3\xa4t.hex"});
}

// An OUT that exists and is not a regular file is left alone.
TEST_F(ZanpackCommand, OutThatIsNoRegularFileIsRefused) {
  WriteFile(dir / "in.hex", ToBytes(IntelHexText(5000, 26)));
  ASSERT_EQ(RunZanpack({"compress", "in.hex", "in.lz"}).status, 0);
  WriteFile(dir / "target", ToBytes("target"));
  // The link points to a regular file, so the refusal must come from looking at the link itself,
  // not at what it leads to.
  ASSERT_EQ(::symlink("target", (dir / "link").c_str()), 0);
  // Opening a FIFO for writing waits for a reader and there is none here, so a zanpack that simply
  // opened OUT could hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
  for (const char* out : {"link", "fifo", "folder"}) {
    for (const char* command : {"compress", "expand"}) {
      // Each command gets an input it can process, the plain file for compress and the member for
      // expand, which leaves OUT as the only reason to fail.
      const Outcome run = RunZanpack({command, command[0] == 'c' ? "in.hex" : "in.lz", out});
      EXPECT_EQ(run.status, 1) << command << " " << out;
      EXPECT_EQ(Lines(run.err), 1) << run.err;
      EXPECT_NE(run.err.find(std::string(out) + " exists and is"), std::string::npos) << run.err;
    }
  }
  // Writing through the link would have changed this file.
  EXPECT_EQ(ReadFile(dir / "target"), ToBytes("target"));
  struct stat st {};
  // lstat reports on the link itself; stat would follow it and could not tell whether the link had
  // been replaced by a regular file.
  ASSERT_EQ(::lstat((dir / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::lstat((dir / "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(Others({"fifo", "folder", "in.hex", "in.lz", "link", "target"}),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace zan::lz::test
