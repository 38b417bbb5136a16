// `make install`: the files it puts in place with their modes, the program
// stripped, one line when the bin directory is not on the PATH, and the
// installed game played by an ordinary player, who may not write where it is
// installed and so keeps the settings in their own configuration directory.
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/e2e/player.h"
#include "tests/e2e/velmor_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell.h"
#include "tests/support/tmux.h"

namespace {

namespace fs = std::filesystem;

// Five keys, no tunes, speed 23: what a packager put beside the program.
const std::string kPackaged("\x15\x27\x05\x00\x01\x00\x17\x00", 8);
// Six keys: the player's own.
const std::string kOwn("\x15\x27\x06\x00\x01\x00\x17\x00", 8);

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

int Mode(const fs::path& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Every file below root, as paths relative to it.
std::set<std::string> Files(const fs::path& root) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (!it->is_directory()) names.insert(fs::relative(it->path(), root).string());
  return names;
}

// `make install` of this build with make's own variables; its output.
testsupport::ShellRun MakeInstall(const std::string& vars) {
  // A make of its own: not one of the jobs of a make that runs the tests.
  return testsupport::RunShell("env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C " VELMOR_SOURCE_DIR
                               " install BUILD=" VELMOR_EXAMPLES_DIR " " +
                                   vars + " 2>&1",
                               300);
}

class InstallE2E : public testing::Test {
 protected:
  fs::path dir_ = testsupport::MakeScratchDir("install");

  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    chmod(dir_.c_str(), 0755);
  }
  void TearDown() override {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_directory() && !it->is_symlink()) chmod(it->path().c_str(), 0755);
    fs::remove_all(dir_, ec);
  }
};

TEST_F(InstallE2E, AStagedInstallPutsTheStrippedProgramItsManPageAndLicence) {
  const fs::path stage = dir_ / "stage";
  const testsupport::ShellRun r = MakeInstall("PREFIX=/usr DESTDIR=" + stage.string());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("PATH"), std::string::npos) << "a staged install is on nobody's PATH:\n"
                                                   << r.out;

  EXPECT_EQ(Files(stage), (std::set<std::string>{"usr/bin/velmor", "usr/share/doc/velmor/LICENSE",
                                                 "usr/share/man/man6/velmor.6"}));
  EXPECT_EQ(Mode(stage / "usr/bin/velmor"), 0755);
  EXPECT_EQ(Mode(stage / "usr/share/man/man6/velmor.6"), 0644);
  EXPECT_EQ(Mode(stage / "usr/share/doc/velmor/LICENSE"), 0644);
  // Stripped: no symbol table, no debugging sections.
  const std::string program = Slurp(stage / "usr/bin/velmor");
  EXPECT_TRUE(program.starts_with("\x7f"
                                  "ELF"));
  EXPECT_EQ(program.find(std::string(".symtab\0", 8)), std::string::npos);
  EXPECT_EQ(program.find(".debug_info"), std::string::npos);
  const std::string page = Slurp(stage / "usr/share/man/man6/velmor.6");
  EXPECT_TRUE(page.starts_with(".\\\"") && page.find(".TH VELMOR 6") != std::string::npos) << page;
  EXPECT_EQ(page.find('@'), std::string::npos) << "a placeholder left in the man page";
  EXPECT_TRUE(Slurp(stage / "usr/share/doc/velmor/LICENSE").starts_with("MIT License"));
}

TEST(InstallPathAdvice, OneLineWithTheFixOnlyWhenTheBinDirectoryIsNotOnThePath) {
  struct Case {
    const char* name;
    std::string bin, destdir, path, says;  // says: "" for nothing
  } cases[] = {
      {"on the PATH", "/opt/v/bin", "", "/usr/bin:/opt/v/bin", ""},
      {"on the PATH with a trailing slash", "/opt/v/bin", "", "/usr/bin:/opt/v/bin/", ""},
      {"staged", "/usr/bin", "/tmp/stage", "/bin", ""},
      {"elsewhere",
       "/opt/v/bin", "", "/usr/bin",
       "make install: /opt/v/bin is not on your PATH; add it (in ~/.profile to keep it): export "
       "PATH=\"/opt/v/bin:$PATH\"\n"},
      {"the player's own, before the next login",
       "/home/ann/.local/bin", "", "/usr/bin",
       "make install: /home/ann/.local/bin is not on your PATH yet; Debian's ~/.profile adds it at "
       "your next login, or now: export PATH=\"$HOME/.local/bin:$PATH\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testsupport::ShellRun r =
        testsupport::RunShell("HOME=/home/ann PATH='" + c.path + "' " VELMOR_SOURCE_DIR "/scripts/path-advice '" +
                                  c.bin + "' '" + c.destdir + "' 2>&1",
                              30);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.says);
  }
}

TEST_F(InstallE2E, TheInstalledGameKeepsAPlayersSettingsInTheirOwnDirectory) {
  const fs::path prefix = dir_ / "prefix", bin = prefix / "bin", home = dir_ / "home";
  const testsupport::ShellRun r = MakeInstall("PREFIX=" + prefix.string());
  ASSERT_EQ(r.status, 0) << r.out;
  std::ofstream(bin / "VELMOR.SET", std::ios::binary) << kPackaged;
  chmod((bin / "VELMOR.SET").c_str(), 0644);
  std::string as, why;
  if (!e2e::Unprivileged(bin.string(), (bin / "velmor").string(), (dir_ / "run").string(), as, why))
    GTEST_SKIP() << why;
  fs::create_directory(home);
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(chown(home.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  const std::string command = e2e::Wrapped("env -u XDG_CONFIG_HOME HOME=" + home.string() + " " + as +
                                           (bin / "velmor").string());
  const fs::path own = home / ".config/velmor/VELMOR.SET";
  // A game with a panel of numKeys keys, ended at once, without a word.
  auto play = [&](int numKeys) {
    testsupport::TmuxSession tmux(command);
    ASSERT_TRUE(tmux.Ok());
    e2e::GameReaper reaper{tmux};
    ASSERT_EQ(e2e::WaitForKeys(tmux, numKeys), "");
    tmux.SendKeys({"M-x"});
    EXPECT_EQ(e2e::WaitForEnd(tmux, 5000), "tty=same status=0") << tmux.Capture();
    EXPECT_EQ(tmux.Capture().find("velmor:"), std::string::npos) << tmux.Capture();
  };

  // The first time, the packager's settings: five keys.
  ASSERT_NO_FATAL_FAILURE(play(5));
  EXPECT_EQ(e2e::Hex(Slurp(own)), e2e::Hex(kPackaged));
  EXPECT_EQ(Mode(home / ".config"), 0700);
  EXPECT_EQ(Mode(home / ".config/velmor"), 0700);
  EXPECT_EQ(Files(bin), (std::set<std::string>{"VELMOR.SET", "velmor"}));
  EXPECT_EQ(e2e::Hex(Slurp(bin / "VELMOR.SET")), e2e::Hex(kPackaged));

  // From then on the player's own: six keys.
  std::ofstream(own, std::ios::binary | std::ios::trunc) << kOwn;
  ASSERT_NO_FATAL_FAILURE(play(6));
  EXPECT_EQ(e2e::Hex(Slurp(own)), e2e::Hex(kOwn));
  EXPECT_EQ(e2e::Hex(Slurp(bin / "VELMOR.SET")), e2e::Hex(kPackaged));
}

// Root installing from a player's tree (sudo make install, with or without
// the player's build before it): the game is built as the tree's owner, never
// as root, so that nothing in the tree becomes root's and the player's own
// make install works after it. The tree is a copy of this one, user
// nobody's.
TEST_F(InstallE2E, RootInstallingFromAPlayersTreeBuildsNothingAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to install from a tree of user nobody's";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const fs::path tree = dir_ / "tree", stage = dir_ / "stage";
  ASSERT_TRUE(fs::create_directory(tree));
  // The source files as they are, without the builds and the history.
  const testsupport::ShellRun copy = testsupport::RunShell(
      "tar -C " VELMOR_SOURCE_DIR " --exclude=./.git --exclude='./build*' -cf - . | tar -C '" + tree.string() +
          "' -xf - && chown -R " + std::to_string(nobody->pw_uid) + ":" + std::to_string(nobody->pw_gid) + " '" +
          tree.string() + "' 2>&1",
      60);
  ASSERT_EQ(copy.status, 0) << copy.out;
  const testsupport::ShellRun r = testsupport::RunShell("env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C '" +
                                                            tree.string() + "' install JOBS=4 DESTDIR='" +
                                                            stage.string() + "' 2>&1",
                                                        300);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fs::exists(stage / "usr/local/bin/velmor")) << r.out;
  const testsupport::ShellRun roots = testsupport::RunShell("find '" + tree.string() + "' -user 0 | head -5", 60);
  EXPECT_EQ(roots.out, "") << "root's in the player's tree after the install";
  const testsupport::ShellRun own =
      testsupport::RunShell("env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL runuser -u nobody -- make -s -C '" +
                                tree.string() + "' install PREFIX='" + (tree / "own").string() + "' 2>&1",
                            300);
  EXPECT_EQ(own.status, 0) << "the player's own install after root's:\n"
                           << own.out;
}

}  // namespace
