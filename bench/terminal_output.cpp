// Terminal output volume: bytes the terminal driver writes for a full first
// paint, for toggling a button of 9x14 and of 14x9 cells down and up (each
// step redraws the whole screen in memory; only the button differs), for the
// game's own key look under two terminal types, for rewriting unchanged
// cells, and for a forced full repaint. The driver runs
// on a pseudo terminal; the bytes are counted on the master side.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_line.h"
#include "platform/terminal.h"

namespace {

using platform::Cell;
using platform::Terminal;

constexpr int kW = 80, kH = 25;
constexpr int kBlockX = 20, kBlockY = 4;

struct Block {
  int w, h;
};
// 9 columns by 14 rows, and the other way round.
constexpr Block kBlocks[] = {{9, 14}, {14, 9}};

// A desktop pattern, a dialog and, in it, a button of w x h cells with a
// label in its middle row. Up, a shadow of half and full blocks lies right
// of it and below it; down, it has moved one column right over its shadow.
void Scene(Terminal& t, Block b, bool down) {
  std::vector<Cell> row(kW);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) row[x] = {U'░', 0x71};
    if (y >= 2 && y < 23) {
      for (int x = 4; x < 76; ++x) row[x] = {U' ', 0x70};
      row[4] = row[75] = {U'║', 0x7F};
    }
    t.Put(0, y, row.data(), kW);
  }
  const int left = kBlockX + (down ? 1 : 0);
  for (int y = 0; y < b.h; ++y) {
    std::vector<Cell> cells(b.w, Cell{U' ', 0x2F});
    if (y == b.h / 2) cells[b.w / 2] = {U'5', 0x2F};
    t.Put(left, kBlockY + y, cells.data(), b.w);
    if (!down) {
      Cell shadow = {y == 0 ? U'▄' : U'█', 0x70};
      t.Put(kBlockX + b.w, kBlockY + y, &shadow, 1);
    }
  }
  if (!down) {
    std::vector<Cell> bottom(b.w, Cell{U'▀', 0x70});
    t.Put(kBlockX + 1, kBlockY + b.h, bottom.data(), b.w);
  }
}

// The game's key: a blue dialog, a green face with a yellow digit, a blank
// column left of the face and a shadow right and below, black on blue. Down,
// the face has moved one column right and the shadow is gone.
void GameKey(Terminal& t, bool down) {
  std::vector<Cell> row(kW);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) row[x] = {U'\u2591', 0x71};
    if (y >= 2 && y < 23) {
      for (int x = 4; x < 76; ++x) row[x] = {U' ', 0x1E};
      row[4] = row[75] = {U'\u2551', 0x1F};
    }
    t.Put(0, y, row.data(), kW);
  }
  constexpr int w = 9, h = 14;
  const int faceX = down ? 2 : 1;
  for (int y = 0; y < h - 1; ++y) {
    std::vector<Cell> cells(w, Cell{U' ', 0x10});
    for (int x = faceX; x < faceX + w - 2; ++x) cells[x] = {U' ', 0x20};
    if (y == h / 2 - 1) cells[faceX + 3] = {U'5', 0x2E};
    if (!down) cells[w - 1] = {y == 0 ? U'\u2584' : U'\u2588', 0x10};
    t.Put(kBlockX, kBlockY + y, cells.data(), w);
  }
  std::vector<Cell> bottom(w, Cell{U' ', 0x10});
  for (int x = 2; !down && x < w; ++x) bottom[x] = {U'\u2580', 0x10};
  t.Put(kBlockX, kBlockY + h - 1, bottom.data(), w);
}

// The steps the child takes, one per key from the parent.
const char* const kSteps[] = {
    "first paint, 80x25",
    "toggle 9x14 button down",
    "toggle 9x14 button up",
    "(a 14x9 button in its place)",
    "toggle 14x9 button down",
    "toggle 14x9 button up",
    "(the game's key in its place)",
    "toggle the game's key down",
    "toggle the game's key up",
    "unchanged cells written again",
    "forced full repaint, 80x25",
};
constexpr int kGameDown = 7, kGameUp = 8, kUnchanged = 9, kRepaint = 10;
constexpr int kStepCount = int(sizeof kSteps / sizeof kSteps[0]);

[[noreturn]] void Child(const char* term) {
  setenv("TERM", term, 1);
  std::string error;
  auto t = Terminal::Open(error);
  if (!t) {
    std::fprintf(stderr, "%s\n", error.c_str());
    _exit(1);
  }
  Scene(*t, kBlocks[0], false);
  t->Flush();
  platform::InputEvent ev;
  for (int step = 1; step < kStepCount; ++step) {
    if (!t->Read(ev, 5000) || ev.kind != platform::InputEvent::Key) _exit(2);
    switch (step) {
      case 1: Scene(*t, kBlocks[0], true); break;
      case 2: Scene(*t, kBlocks[0], false); break;
      case 3: Scene(*t, kBlocks[1], false); break;
      case 4: Scene(*t, kBlocks[1], true); break;
      case 5: Scene(*t, kBlocks[1], false); break;
      case 6: GameKey(*t, false); break;
      case 7: GameKey(*t, true); break;
      case 8: GameKey(*t, false); break;
      case 9: GameKey(*t, false); break;
      case 10: t->Invalidate(); break;
    }
    t->Flush();
  }
  t->Read(ev, 5000);
  t.reset();
  _exit(0);
}

// With VELMOR_BENCH_DUMP set, the bytes themselves go to stderr, escaped.
void Dump(const char* s, ssize_t n) {
  for (ssize_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 27) std::fputs("\\e", stderr);
    else if (c < 32 || c >= 127) std::fprintf(stderr, "\\x%02x", c);
    else std::fputc(c, stderr);
  }
}

// Bytes from the master until it has been quiet for a while.
long Drain(int fd) {
  static const bool dump = std::getenv("VELMOR_BENCH_DUMP") != nullptr;
  long total = 0;
  char buf[65536];
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 150) <= 0) break;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    if (dump) Dump(buf, n);
    total += n;
  }
  if (dump) std::fputs("\n", stderr);
  return total;
}

// Runs the steps on a pty under one terminal type; the bytes of each step.
bool Measure(const char* term, long (&bytes)[kStepCount]) {
  winsize ws = {};
  ws.ws_row = kH;
  ws.ws_col = kW;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    std::perror("forkpty");
    return false;
  }
  if (pid == 0) Child(term);
  std::printf("terminal output (%s, %dx%d), bytes written per flush:\n", term, kW, kH);
  for (int i = 0; i < kStepCount; ++i) {
    long n = bytes[i] = Drain(master);
    std::printf("  %-48s %7ld\n", kSteps[i], n);
    ssize_t w = write(master, "n", 1);
    (void)w;
  }
  Drain(master);
  int st = 0;
  waitpid(pid, &st, 0);
  close(master);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

}  // namespace

int main() {
  long xterm[kStepCount] = {}, tmux[kStepCount] = {};
  bool ok = Measure("xterm-256color", xterm);
  ok = Measure("tmux-256color", tmux) && ok;
  std::printf("  targets: the game's key toggle under 300 bytes; only a full repaint writes the whole screen\n");
  long button = 0;
  for (int i : {1, 2, 4, 5}) button = std::max(button, xterm[i]);
  BenchInfo("first_paint_bytes", double(xterm[0]), "bytes", "first paint of 80x25 cells, xterm-256color");
  BenchInfo("button_toggle_bytes", double(button), "bytes",
            "bytes per toggle of the white test buttons, largest of four, xterm-256color");
  BenchLine("toggle_bytes", double(std::max(xterm[kGameDown], xterm[kGameUp])), "bytes", "<", 300,
            "bytes per toggle of the game's key, larger of down and up, xterm-256color");
  BenchLine("toggle_tmux_bytes", double(std::max(tmux[kGameDown], tmux[kGameUp])), "bytes", "<", 300,
            "bytes per toggle of the game's key, larger of down and up, tmux-256color");
  BenchLine("unchanged_bytes", double(xterm[kUnchanged]), "bytes", "<=", 0, "bytes for unchanged cells written again");
  // A full repaint writes every cell: at least one byte each.
  BenchLine("repaint_bytes", double(xterm[kRepaint]), "bytes", ">=", kW * kH, "bytes per forced full repaint");
  return ok ? 0 : 1;
}
